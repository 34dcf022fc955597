#pragma once
// Splitting a path into directory, file name and extension. Each looks for the
// last occurrence of one character only; nothing else about the path counts.
#include <string>
#include <string_view>

// Everything after the last "."; empty when there is none. A dot in a
// directory name counts too: "/old.files/notes" gives "files/notes".
std::wstring ExtensionOf(const std::wstring& path);
// Everything up to and including the last separator; the whole path when there
// is none.
std::wstring DirectoryOf(const std::wstring& path);
// Everything after the last separator (may be empty); the whole path when
// there is none. A view into `path`: the walk asks this of every file.
std::wstring_view FileNameOf(const std::wstring& path);
std::wstring_view FileNameOf(std::wstring&& path) = delete;

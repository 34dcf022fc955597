#pragma once
#include <cstddef>
#include <string>
#include <vector>

class VaultmothQCleaner;

// Names the keys that may have encrypted the file at `path`: keys whose test
// vectors turn up in a repeating 64-byte window of the content, each followed
// by "* ", then keys whose name is the file's extension, each followed by " ".
// False only when the file cannot be opened or read (after logging why).
bool DetectProbableKeys(VaultmothQCleaner& cleaner, const std::wstring& path, std::wstring& text);

// The content half of the above: the numbers of the keys found in the
// content, in the order found. Same failures.
// REQUIRES (both): the keys carry their test vectors; the work buffer exists.
bool FindKeysInContent(VaultmothQCleaner& cleaner, const std::wstring& path, std::vector<std::size_t>& found);

#pragma once
#include <string>

class VaultmothQCleaner;

// Names the keys that may have encrypted the file at `path`: keys whose test
// vectors turn up in a repeating 64-byte window of the content, each followed
// by "* ", then keys whose name is the file's extension, each followed by " ".
// False only when the file cannot be opened or read (after logging why).
bool DetectProbableKeys(VaultmothQCleaner& cleaner, const std::wstring& path, std::wstring& text);

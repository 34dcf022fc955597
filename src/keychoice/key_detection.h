#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "streams/raw_file.h"

class VaultmothQCleaner;

// The keys that may have encrypted a file, by number: first those whose test
// vectors turn up in a repeating 64-byte window of the content (`starred` of
// them), then those whose name is the file's extension.
struct ProbableKeys {
  std::vector<std::size_t> keys;
  std::size_t starred = 0;
};
// `file` is the open file `path` names (read from its start; its position
// moves). False only when the file cannot be read (after logging why).
bool DetectProbableKeys(VaultmothQCleaner& cleaner, RawFile& file, const std::wstring& path, ProbableKeys& found);
// As text: each content match followed by "* ", each name match by " ".
std::wstring ProbableKeysText(const ProbableKeys& found);

// The content half of the above: the numbers of the keys found in the
// content, in the order found. Same failures.
// REQUIRES (both): the keys carry their test vectors; the work buffer exists.
bool FindKeysInContent(VaultmothQCleaner& cleaner, RawFile& file, const std::wstring& path,
                       std::vector<std::size_t>& found);

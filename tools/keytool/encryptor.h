#pragma once
// Makes test data the way the malware family encrypts a file, as the exact
// inverse of the cleaner: the header is kept, the region after it is
// encrypted in chunks of 1,000,000 bytes counted from the header's end, and
// the last chunk of the region is cut as the cleaner cuts it (Xor: down to a
// multiple of 4 when the whole region lies in the file, not at all when the
// file ends inside it; Tea and CryptoApi: down to a multiple of blockSize).
// Tea keys take their variant from the first character of the file name.
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/key_record.h"

inline constexpr std::uint32_t kCleanerChunkSize = 1000000;

// Encrypts `data` (a whole file) in place with `key`, whose variant the
// caller has set. False with `error` when the provider refuses the key or a
// chunk length.
bool EncryptFileContent(std::vector<std::uint8_t>& data, const KeyRecord& key, std::string& error);

// The seed byte of a Tea key for a file path: the first character after the
// last "/", in Windows-1252 ("?" when it has no single-byte form there).
// False for a path ending in "/".
bool VariantSeed(const std::string& path, std::uint8_t& seed);

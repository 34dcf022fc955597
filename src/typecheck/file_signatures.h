#pragma once
// The leading bytes that files of common document and media types start
// with, looked up by a file name's extension. A decrypted file that lacks the
// signature of its type may have been decrypted with the wrong key, or never
// encrypted, or simply saved under another type's name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bytes at offset 0; a byte matches when (actual & mask) == (bytes & mask).
// An empty mask means every bit counts.
struct SignaturePattern {
  std::string_view bytes;
  std::string_view mask = {};
};

// The patterns one type may start with (any one of them will do).
struct FileSignature {
  std::vector<SignaturePattern> patterns;
  // Bytes needed to tell: the longest pattern.
  std::size_t Length() const;
};

// The signature of files whose name ends in "." + `extension` (compared
// without regard to A-Z case); null for types the table does not know.
const FileSignature* SignatureForExtension(const std::wstring& extension);

// Whether `bytes` (`length` of them from offset 0) start with one of the
// signature's patterns. A pattern longer than `length` does not match.
bool CarriesSignature(const FileSignature& signature, const std::uint8_t* bytes, std::size_t length);

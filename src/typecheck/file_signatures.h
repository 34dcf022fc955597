#pragma once
// The bytes that files of common document, archive and media types carry at
// a fixed place near their start, looked up by a file name's extension. A
// decrypted file that lacks the signature of its type may have been
// decrypted with the wrong key, or never encrypted, or simply saved under
// another type's name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bytes at `offset`; a byte matches when (actual & mask) == (bytes & mask).
// An empty mask means every bit counts; a zero mask byte is no part of the
// signature (a size field between two marks).
struct SignaturePattern {
  std::string_view bytes;
  std::string_view mask = {};
  std::size_t offset = 0;

  // Whether byte `i` of the pattern is checked at all.
  bool Checks(std::size_t i) const { return mask.empty() || mask[i] != 0; }
  // Whether byte `p` of a file is one the pattern checks, where it stands.
  bool ChecksFileByte(std::size_t p) const { return p >= offset && p - offset < bytes.size() && Checks(p - offset); }
};

// The patterns one type may carry (any one of them will do).
struct FileSignature {
  std::vector<SignaturePattern> patterns;
  // Bytes needed to tell: the furthest end of a pattern.
  std::size_t Length() const;
};

// The signature of files whose name ends in "." + `extension` (compared
// without regard to A-Z case); null for types the table does not know.
const FileSignature* SignatureForExtension(const std::wstring& extension);

// Whether `bytes` (`length` of them from offset 0) carry the pattern. A
// pattern that ends past `length` does not match.
bool PatternMatches(const SignaturePattern& pattern, const std::uint8_t* bytes, std::size_t length);
// Whether they carry one of the signature's patterns.
bool CarriesSignature(const FileSignature& signature, const std::uint8_t* bytes, std::size_t length);

// Types whose real files can be random where their signature belongs: a
// database whose own program encrypted it, an MP3 with junk before its first
// frame, the last segment of a split zip archive (it starts inside
// compressed data). Their random-looking output says nothing about the key;
// every other type's says it is wrong.
bool RealFilesMayLookRandom(const std::wstring& extension);

#pragma once
// What a repeating XOR key does to a file, as the recovery sees it: a key in
// file-offset order and the stretch of the file it covers. Recovery works on
// keys indexed by offset mod 16 because that index is the same in every file,
// whatever the header: the header only decides where the key starts.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "crypto/key_record.h"

// Byte p of a file (inside the encrypted stretch) is XORed with key[p % 16].
using PhaseKey = std::array<std::uint8_t, 16>;

struct XorLayout {
  std::uint64_t header = 0;
  // The first byte left plain in a file that reaches it; header + region
  // length, where the length is a multiple of 4 as the cleaner's last chunk
  // needs it.
  std::uint64_t end = 0;
  // Every given file is encrypted to its end: `end` is unknown.
  bool open = false;

  bool Decrypted(std::uint64_t offset) const { return offset >= header && (open || offset < end); }
  bool operator==(const XorLayout&) const = default;
};

// One given file, as far as it was read.
using FileBytes = std::span<const std::uint8_t>;

// A plain byte a file's structure tells, wherever the file stands.
struct KnownByte {
  std::uint64_t offset = 0;
  std::uint8_t value = 0;
};

// A file's bytes as a key and layout decrypt them, one at a time.
class DecryptedBytes {
 public:
  DecryptedBytes(FileBytes file, const PhaseKey& key, const XorLayout& layout)
      : file_(file), key_(key), layout_(layout) {}

  std::uint64_t size() const { return file_.size(); }
  std::uint8_t operator[](std::uint64_t p) const {
    return layout_.Decrypted(p) ? static_cast<std::uint8_t>(file_[p] ^ key_[p % 16]) : file_[p];
  }
  // Whether the bytes at `p` read `text`.
  bool TextAt(std::uint64_t p, std::string_view text) const {
    if (p > size() || text.size() > size() - p) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if ((*this)[p + i] != static_cast<std::uint8_t>(text[i])) return false;
    }
    return true;
  }
  // The little-endian number of `length` bytes at `p`, which the file must hold.
  std::uint32_t LittleEndianAt(std::uint64_t p, int length) const {
    std::uint32_t value = 0;
    for (int i = length; i-- > 0;) value = value << 8 | (*this)[p + static_cast<std::uint64_t>(i)];
    return value;
  }
  // The big-endian number of `length` bytes at `p`, which the file must hold.
  std::uint32_t BigEndianAt(std::uint64_t p, int length) const {
    std::uint32_t value = 0;
    for (int i = 0; i < length; ++i) value = value << 8 | (*this)[p + static_cast<std::uint64_t>(i)];
    return value;
  }
  // Bytes [from, from + length), which the file must hold.
  std::vector<std::uint8_t> Range(std::uint64_t from, std::uint64_t length) const {
    const auto begin = file_.begin() + static_cast<std::ptrdiff_t>(from);
    std::vector<std::uint8_t> bytes(begin, begin + static_cast<std::ptrdiff_t>(length));
    // Only the stretch the layout decrypts is XORed, in one pass.
    const std::uint64_t to = from + length;
    const std::uint64_t decryptedFrom = std::max(from, layout_.header);
    const std::uint64_t decryptedTo = layout_.open ? to : std::min(to, layout_.end);
    for (std::uint64_t p = decryptedFrom; p < decryptedTo; ++p) bytes[p - from] ^= key_[p % 16];
    return bytes;
  }

 private:
  FileBytes file_;
  const PhaseKey& key_;
  const XorLayout& layout_;
};

// The key with every byte XORed with `shift`.
inline PhaseKey Shifted(PhaseKey key, std::size_t shift) {
  for (std::uint8_t& b : key) b = static_cast<std::uint8_t>(b ^ shift);
  return key;
}

// The key record for the cleaner: the key rotated to start at the header.
// An open layout gets the region that reaches the end of the longest file,
// `longest` bytes.
KeyRecord XorKeyRecord(const PhaseKey& key, const XorLayout& layout, std::uint64_t longest);

// Whether the key leaves every offset of [from, to) as it is (key bytes 0
// there), so that moving a layout edge across it changes no byte.
bool KeyIsZeroOver(const PhaseKey& key, std::uint64_t from, std::uint64_t to);

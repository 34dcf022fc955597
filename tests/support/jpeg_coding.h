#pragma once
// What the made-up JPEG images share: Huffman tables fitted to the symbols
// coded, and the bits written with 0xFF bytes stuffed.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline std::string BigEndian16(int value) { return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}; }

// The size category of a coefficient or difference, and the bits that give
// its value within it.
inline int SizeOf(int value) {
  int size = 0;
  while ((value < 0 ? -value : value) >> size != 0) ++size;
  return size;
}
inline std::uint32_t ValueBits(int value, int size) {
  return static_cast<std::uint32_t>(value >= 0 ? value : value + (1 << size) - 1);
}

struct HuffmanCode {
  std::array<std::uint8_t, 17> counts{};  // per code length
  std::vector<std::uint8_t> symbols;      // in code order
  std::array<std::uint16_t, 256> code{};
  std::array<int, 256> length{};
};

// Huffman code lengths fitted to the symbols' frequencies, at most 16 bits,
// the all-ones code left unused.
HuffmanCode FitTable(const std::array<long, 256>& frequency);

// The table as a DHT segment's data: class and id, counts, symbols.
std::string HuffmanSegmentData(const HuffmanCode& table, int tableClass, int id);

class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  void Put(std::uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) PutBit(static_cast<int>((bits >> i) & 1));
  }
  // The last byte filled with 1s.
  void Pad() {
    while (filled_ != 0) PutBit(1);
  }

 private:
  void PutBit(int bit) {
    byte_ = byte_ << 1 | bit;
    if (++filled_ < 8) return;
    out_ += static_cast<char>(byte_);
    if (byte_ == 0xFF) out_ += '\0';
    byte_ = 0;
    filled_ = 0;
  }

  std::string& out_;
  int byte_ = 0;
  int filled_ = 0;
};

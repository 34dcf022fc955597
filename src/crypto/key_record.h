#pragma once
// One key of the cleaner: the key bytes for one cipher kind and where and how
// a file encrypted with it is laid out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum KeyMode : std::uint8_t { Xor = 1, Tea = 2, CryptoApi = 3 };

struct KeyRecord {
  std::uint8_t mode = 0;  // KeyMode; 0 when the record was rejected
  std::vector<std::uint8_t> keyData;
  std::vector<std::uint8_t> variantKey;  // meaningful only while variant != -1
  std::wstring name;                     // extension without the dot, lower case
  std::uint32_t headerLength = 0;
  std::uint32_t regionLength = 0;
  std::uint32_t rounds = 0;
  std::uint32_t blockSize = 0;
  std::int32_t variant = -1;
  // Files were seen encrypted up to their ends only: the region may go on
  // past regionLength in a longer file.
  bool regionIsLowerBound = false;
  std::unique_ptr<std::uint8_t[]> testVectors;  // 8192 bytes once built

  // The key bytes in effect: the variant's when one is set.
  const std::uint8_t* EffectiveKey() const { return variant != -1 ? variantKey.data() : keyData.data(); }
  std::uint32_t KeyLength() const { return static_cast<std::uint32_t>(keyData.size()); }
  // Where the region ends, counted from the file's start.
  std::uint64_t RegionEnd() const { return std::uint64_t{headerLength} + regionLength; }
  // The same key without its test vectors, which only key detection reads.
  KeyRecord Copy() const {
    KeyRecord copy;
    copy.mode = mode;
    copy.keyData = keyData;
    copy.variantKey = variantKey;
    copy.name = name;
    copy.headerLength = headerLength;
    copy.regionLength = regionLength;
    copy.rounds = rounds;
    copy.blockSize = blockSize;
    copy.variant = variant;
    copy.regionIsLowerBound = regionIsLowerBound;
    return copy;
  }
};

// Key number = position in the set.
using KeySet = std::vector<std::unique_ptr<KeyRecord>>;

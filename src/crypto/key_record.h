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
  std::unique_ptr<std::uint8_t[]> testVectors;  // 8192 bytes once built

  // The key bytes in effect: the variant's when one is set.
  const std::uint8_t* EffectiveKey() const { return variant != -1 ? variantKey.data() : keyData.data(); }
  std::uint32_t KeyLength() const { return static_cast<std::uint32_t>(keyData.size()); }
};

// Key number = position in the set.
using KeySet = std::vector<std::unique_ptr<KeyRecord>>;

#pragma once
// Test vectors for key detection: per key, the encryptions of a 16-byte block
// of 0x00 bytes (first half, 4096 bytes) and of 0xFF bytes (second half),
// entry j for variant j (Tea keys: 256 variants; other kinds: entry 0 only,
// entries 1 to 255 keep their plain content).
#include <cstdint>

#include "crypto/key_record.h"

inline constexpr std::size_t kTestVectorTableSize = 8192;

// Builds every record's table. A failed encryption logs ERROR "Initialization
// of key vectors failed" and building goes on. Tea variants end at -1.
void BuildTestVectors(KeySet& keys);

struct TestVectorMatch {
  bool found = false;
  std::uint8_t variant = 0;
};

// Looks the 16 bytes of `block` up in the 0x00 half, then in the 0xFF half;
// the first equal entry wins. A record without a table logs ERROR "Internal
// error ERR4" and matches nothing.
TestVectorMatch MatchTestVector(const KeyRecord& record, const std::uint8_t* block);

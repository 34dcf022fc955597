/*
 * Fills each key's table with the encryptions of a 0x00 block and a 0xFF block, one pair per
 * variant, and finds which variant's entry a content block equals.
 */
#include "crypto/test_vectors.h"

#include <cstring>

#include "crypto/cipher.h"
#include "crypto/key_variant.h"
#include "log/message.h"

namespace {
constexpr std::size_t kHalf = kTestVectorTableSize / 2;
constexpr std::size_t kEntries = kHalf / kCipherBlockLength;
}  // namespace

void BuildTestVectors(KeySet& keys) {
  for (const auto& record : keys) {
    if (!record->testVectors) record->testVectors = std::make_unique<std::uint8_t[]>(kTestVectorTableSize);
    std::uint8_t* table = record->testVectors.get();
    // The plain blocks go in first because each entry is encrypted where it lies, so for non-Tea
    // keys entries 1 to 255 keep these plain bytes.
    std::memset(table, 0x00, kHalf);
    std::memset(table + kHalf, 0xFF, kHalf);
    const std::size_t variants = record->mode == Tea ? kEntries : 1;
    for (std::size_t j = 0; j < variants; ++j) {
      DeriveVariant(*record, static_cast<std::int32_t>(j));
      const bool zeros = EncryptBlock(table + j * kCipherBlockLength, *record);
      const bool ones = EncryptBlock(table + kHalf + j * kCipherBlockLength, *record);
      if (!zeros || !ones) LogLine(Severity::Error, L"Initialization of key vectors failed");
    }
    // Leaves the record with no variant set once its table is built.
    DeriveVariant(*record, -1);
  }
}

TestVectorMatch MatchTestVector(const KeyRecord& record, const std::uint8_t* block) {
  if (!record.testVectors) {
    LogLine(Severity::Error, L"Internal error ERR4");
    return {};
  }
  for (std::size_t i = 0; i < 2 * kEntries; ++i) {
    if (std::memcmp(record.testVectors.get() + i * kCipherBlockLength, block, kCipherBlockLength) == 0) {
      // The remainder maps a hit in the 0xFF half back to its variant: entry 260 gives variant 4.
      return {true, static_cast<std::uint8_t>(i % kEntries)};
    }
  }
  return {};
}

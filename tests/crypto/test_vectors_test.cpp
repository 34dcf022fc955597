/*
 * Tests Tea key variants and the test vector table built for each key. The table has 256 entries
 * of 16 bytes: a zero block encrypted under each variant, then an all-0xFF block from offset 4096.
 * MatchTestVector finds a block in it and reports the entry number as the variant. Other tests
 * cover Xor's table, a key the provider rejects, and matching before any table is built.
 */
#include "crypto/test_vectors.h"

#include <gtest/gtest.h>

#include <cstring>

#include "crypto/cipher.h"
#include "crypto/key_bytes.h"
#include "crypto/key_variant.h"
#include "support/run_log_capture.h"

namespace {

// On an all-zero key the variant key is the seed byte rotated one bit left per key byte: 1 gives
// 01 02 04 ... 80 twice. 0x1FF keeps only 0xFF, which rotates to 0xFF everywhere.
TEST(DeriveVariantTest, RotatesTheSeedOverTheKeyBytes) {
  KeyRecord key = MakeKey(Tea, Bytes(16, 0));
  DeriveVariant(key, 1);
  EXPECT_EQ(key.variant, 1);
  EXPECT_EQ(key.variantKey, FromHex("01020408102040800102040810204080"));
  DeriveVariant(key, 0x1FF);  // only the low byte counts
  EXPECT_EQ(key.variantKey, Bytes(16, 0xFF));
  DeriveVariant(key, 0);
  EXPECT_EQ(key.variantKey, key.keyData);
  DeriveVariant(key, -1);
  EXPECT_EQ(key.variant, -1);
}

// Only Tea takes a variant; for Xor and CryptoApi it stays -1.
TEST(DeriveVariantTest, OtherKindsHaveNoVariants) {
  for (const std::uint8_t mode : {std::uint8_t{Xor}, std::uint8_t{CryptoApi}}) {
    KeyRecord key = MakeKey(mode, Bytes(16, 0));
    DeriveVariant(key, 5);
    EXPECT_EQ(key.variant, -1);
  }
}

// Sixteen table bytes from `offset`; the table must already be built and hold offset + 16 bytes.
Bytes Entry(const KeyRecord& key, std::size_t offset) {
  return Bytes(key.testVectors.get() + offset, key.testVectors.get() + offset + 16);
}

TEST(BuildTestVectorsTest, TeaHasOneEntryPerVariantAndEndsWithoutVariant) {
  KeySet keys;
  keys.push_back(std::make_unique<KeyRecord>(MakeKey(Tea, FromHex("00112233445566778899aabbccddeeff"))));
  BuildTestVectors(keys);
  const KeyRecord& key = *keys[0];
  // Building the table leaves the key with no variant selected.
  EXPECT_EQ(key.variant, -1);
  // Each expected entry is recomputed from a fresh key set to variant j, then compared with both
  // halves of the table.
  for (const int j : {0, 1, 200, 255}) {
    KeyRecord probe = MakeKey(Tea, key.keyData);
    DeriveVariant(probe, j);
    Bytes zeros(16, 0x00), ones(16, 0xFF);
    ASSERT_TRUE(EncryptBlock(zeros.data(), probe));
    ASSERT_TRUE(EncryptBlock(ones.data(), probe));
    EXPECT_EQ(Entry(key, 16 * j), zeros) << j;
    EXPECT_EQ(Entry(key, 4096 + 16 * j), ones) << j;
    const TestVectorMatch found = MatchTestVector(key, ones.data());
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.variant, j);
  }
}

// Entry 0 holds each block XORed with 0x5A (0x5A and 0xA5). Later entries hold the blocks
// unchanged.
TEST(BuildTestVectorsTest, XorKeepsPlainEntriesAfterTheFirst) {
  KeySet keys;
  keys.push_back(std::make_unique<KeyRecord>(MakeKey(Xor, Bytes(16, 0x5A))));
  BuildTestVectors(keys);
  const KeyRecord& key = *keys[0];
  EXPECT_EQ(Entry(key, 0), Bytes(16, 0x5A));
  EXPECT_EQ(Entry(key, 16), Bytes(16, 0x00));
  EXPECT_EQ(Entry(key, 4096), Bytes(16, 0xA5));
  EXPECT_EQ(Entry(key, 4096 + 16), Bytes(16, 0xFF));
  // Sixteen 0x00 bytes meet the plain entry 1 first.
  const Bytes zeros(16, 0x00);
  const TestVectorMatch found = MatchTestVector(key, zeros.data());
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.variant, 1);
  const Bytes other(16, 0x33);
  EXPECT_FALSE(MatchTestVector(key, other.data()).found);
}

// The rejected algorithm logs once per block, then once for the whole build. Its table stays zero
// while the next key's table is still built.
TEST(BuildTestVectorsTest, AFailingKeyIsReportedAndTheOthersAreBuilt) {
  RunLogCapture log;
  KeySet keys;
  keys.push_back(std::make_unique<KeyRecord>(MakeKey(CryptoApi, KeyBlob(0x1234, Bytes(16, 0)))));
  keys.push_back(std::make_unique<KeyRecord>(MakeKey(CryptoApi, KeyBlob(platform::kCalgAes128, Bytes(16, 0)))));
  BuildTestVectors(keys);
  EXPECT_EQ(log.Bodies(), (std::vector<std::string>{"ERROR: Crypt ERR2, GLE(-2146893816)",
                                                    "ERROR: Crypt ERR2, GLE(-2146893816)",
                                                    "ERROR: Initialization of key vectors failed"}));
  EXPECT_EQ(Entry(*keys[0], 0), Bytes(16, 0x00));
  // AES-128 with the all-zero key on a zero block.
  EXPECT_EQ(Entry(*keys[1], 0), FromHex("66e94bd4ef8a2c3b884cfa59ca342b2e"));
}

// No BuildTestVectors call, so the key has no table and matching reports ERR4.
TEST(MatchTestVectorTest, WithoutTableLogsAndFindsNothing) {
  RunLogCapture log;
  const KeyRecord key = MakeKey(Tea, Bytes(16, 0));
  const Bytes block(16, 0);
  EXPECT_FALSE(MatchTestVector(key, block.data()).found);
  EXPECT_EQ(log.Bodies(), std::vector<std::string>{"ERROR: Internal error ERR4"});
}

}  // namespace

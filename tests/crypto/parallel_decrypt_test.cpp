/*
 * Checks that DecryptInSlices, which splits a buffer among workers, gives the same bytes as
 * DecryptBuffer in one piece. Slice counts and lengths vary for Xor, Tea and provider ciphers. Two
 * more tests make slices fail and expect one error line, however many slices fail.
 */
#include "crypto/parallel_decrypt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/cipher.h"
#include "crypto/key_bytes.h"
#include "support/run_log_capture.h"

namespace {

// The i / 509 term shifts the 256-byte cycle of i * 31 every 509 bytes, so the data does not
// repeat at block or slice sizes.
Bytes Pattern(std::size_t length) {
  Bytes data(length);
  for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i * 31 + i / 509);
  return data;
}

const Bytes kKey16 = FromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

// One parameter row: a cipher mode, a provider algorithm used only by CryptoApi, the Tea rounds,
// the buffer length and the number of slices.
struct SliceCase {
  const char* name;
  std::uint8_t mode;
  std::uint32_t algorithm;  // CryptoApi keys only
  std::uint32_t rounds;
  std::uint32_t length;
  unsigned slices;

  // Provider keys wrap kKey16 in a key blob; Xor and Tea use the 16 bytes directly.
  KeyRecord Key() const {
    return MakeKey(mode, mode == CryptoApi ? KeyBlob(algorithm, kKey16) : kKey16, rounds);
  }
};

class SlicedDecryptTable : public testing::TestWithParam<SliceCase> {};

// Cut points fall inside what one-piece decryption treats as a whole: the
// XOR phase, TEA blocks with a tail left alone, provider blocks.
TEST_P(SlicedDecryptTable, MatchesOnePieceDecryption) {
  const SliceCase& c = GetParam();
  const KeyRecord key = c.Key();
  Bytes whole = Pattern(c.length);
  Bytes sliced = whole;
  ASSERT_TRUE(DecryptBuffer(whole.data(), c.length, key));
  ASSERT_TRUE(DecryptInSlices(sliced.data(), c.length, key, c.slices));
  // Differing from the plaintext shows decryption changed the data, so equality with the one-piece
  // result is not two no-ops agreeing.
  EXPECT_FALSE(sliced == Pattern(c.length));
  EXPECT_TRUE(sliced == whole);
}

// 100003 is odd, and 5 bytes across 8 slices leaves some slices empty. 8 * 12345 + 5 ends in a
// 5-byte Tea tail, and 16 * 6151 and 8 * 999 are whole provider blocks.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SlicedDecryptTable,
    testing::Values(SliceCase{"xor_odd", Xor, 0, 32, 100003, 3},
                    SliceCase{"xor_fewer_bytes_than_slices", Xor, 0, 32, 5, 8},
                    SliceCase{"tea_tail_of_five", Tea, 0, 32, 8 * 12345 + 5, 4},
                    SliceCase{"tea_sixteen_rounds", Tea, 0, 16, 8 * 1001, 7},
                    SliceCase{"aes128", CryptoApi, platform::kCalgAes128, 0, 16 * 6151, 3},
                    SliceCase{"triple_des", CryptoApi, platform::kCalg3Des112, 0, 8 * 999, 2}),
    [](const testing::TestParamInfo<SliceCase>& info) { return std::string(info.param.name); });

TEST(SlicedDecrypt, FailureInOneWorkerSliceFailsTheWholeAndLogsOnce) {
  RunLogCapture log;
  // Every slice but the last is whole blocks; the last ends half a block short.
  const KeyRecord key = MakeKey(CryptoApi, KeyBlob(platform::kCalgAes128, kKey16));
  // 64008 bytes: 4000 AES blocks plus 8 bytes.
  Bytes data = Pattern(16 * 4000 + 8);
  EXPECT_FALSE(DecryptInSlices(data.data(), static_cast<std::uint32_t>(data.size()), key, 4));
  EXPECT_EQ(log.Bodies(), std::vector<std::string>{"ERROR: Crypt ERR5, GLE(-2146893820)"});
}

// The provider refuses this algorithm in every slice, yet only one error line appears.
TEST(SlicedDecrypt, KeyFailingInEverySliceLogsOnce) {
  RunLogCapture log;
  const KeyRecord key = MakeKey(CryptoApi, KeyBlob(0x6611, kKey16));
  Bytes data = Pattern(16 * 4000);
  EXPECT_FALSE(DecryptInSlices(data.data(), static_cast<std::uint32_t>(data.size()), key, 4));
  EXPECT_EQ(log.Bodies(), std::vector<std::string>{"ERROR: Crypt ERR2, GLE(-2146893816)"});
}

}  // namespace

#include "keychoice/key_detection.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cleaner/vaultmoth_q_cleaner.h"
#include "crypto/cipher.h"
#include "platform/text.h"
#include "streams/raw_file.h"
#include "support/cleaning_fixture.h"
#include "support/run_log_capture.h"
#include "support/temp_dir.h"

namespace {

constexpr int kAesKey = 8;  // aesx: header 0, block 16
constexpr std::size_t kChunk = VaultmothQCleaner::kWorkBufferSize;

class KeyDetectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cleaner_.mode = DetectKeys;
    ASSERT_TRUE(cleaner_.Initialize());
    std::uint8_t block[16] = {};
    ASSERT_TRUE(EncryptBlock(block, *cleaner_.keys[kAesKey]));
    std::memcpy(zeroBlock_, block, 16);
  }

  // Puts `count` encrypted zero blocks at `offset`.
  void PlaceZeroBlocks(std::string& bytes, std::size_t offset, int count) {
    for (int k = 0; k < count; ++k) std::memcpy(&bytes[offset + 16 * k], zeroBlock_, 16);
  }

  std::wstring Detect(const std::string& bytes) {
    WriteBytes(dir_ / "sample.bin", bytes);
    ProbableKeys found;
    const std::wstring path = platform::FromNative((dir_ / "sample.bin").string());
    RawFile file(kNoSizeLimit, OpenRequest{path.c_str(), ReadOnly});
    EXPECT_TRUE(DetectProbableKeys(cleaner_, file, path, found));
    return ProbableKeysText(found);
  }

  RunLogCapture log_;
  TempDir dir_;
  VaultmothQCleaner cleaner_;
  std::uint8_t zeroBlock_[16] = {};
};

TEST_F(KeyDetectionTest, RepeatingEncryptedZerosNameTheKeyWithAStar) {
  std::string bytes = PlainContent(kChunk + 4096, 7, false);
  PlaceZeroBlocks(bytes, 500000, 4);
  EXPECT_NE(Detect(bytes).find(std::to_wstring(kAesKey) + L"* "), std::wstring::npos);
}

TEST_F(KeyDetectionTest, WindowsReachingPastTheLoadedChunkAreNotTested) {
  // The repeat straddles the end of the first 1,000,000-byte chunk: the only
  // window that would see it reads 16 bytes past the chunk.
  std::string bytes = PlainContent(kChunk + 4096, 7, false);
  PlaceZeroBlocks(bytes, kChunk - 48, 4);
  EXPECT_EQ(Detect(bytes).find(std::to_wstring(kAesKey) + L"*"), std::wstring::npos);
}

// Before any window has been a candidate, a later chunk compares with its
// own first blocks, not with the first chunk's.
TEST_F(KeyDetectionTest, PatternOfTheFilesFirstBlocksIsFoundInALaterChunk) {
  std::string bytes = PlainContent(2 * kChunk, 7, false);
  PlaceZeroBlocks(bytes, 0, 2);
  PlaceZeroBlocks(bytes, kChunk + 4096, 4);
  EXPECT_NE(Detect(bytes).find(std::to_wstring(kAesKey) + L"* "), std::wstring::npos);
}

TEST_F(KeyDetectionTest, ABlockOfOneByteValueIsNeverTested) {
  std::string bytes = PlainContent(100000, 7, false);
  std::memset(&bytes[50000], 0, 4096);  // plain zeros left unencrypted
  EXPECT_EQ(Detect(bytes), L"");
}

}  // namespace

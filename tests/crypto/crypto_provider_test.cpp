/*
 * Drives the platform crypto provider directly: a context is acquired, an AES-128 key blob is
 * imported, the key mode is set, data is encrypted or decrypted, and the key and context are
 * released. The fixture acquires and imports in SetUp. Errors are read back through
 * CryptoLastError.
 */
#include "platform/crypto_provider.h"

#include <gtest/gtest.h>

#include "crypto/key_bytes.h"

namespace {

using namespace platform;

class ProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CryptoAcquireContext(&context_, kProvRsaAes, kCryptVerifyContext));
    const Bytes blob = KeyBlob(kCalgAes128, Bytes(16, 9));
    ASSERT_TRUE(CryptoImportKey(context_, blob.data(), static_cast<std::uint32_t>(blob.size()), &key_));
  }
  // The key is destroyed before the context is released, because releasing a context fails while a
  // key lives.
  void TearDown() override {
    if (key_ != nullptr) {
      EXPECT_TRUE(CryptoDestroyKey(key_));
    }
    EXPECT_TRUE(CryptoReleaseContext(context_));
  }
  CryptoContext* context_ = nullptr;
  CryptoKey* key_ = nullptr;
};

// A freshly imported key refuses to work, with a bad-key-state error, until its mode is set to
// ECB. A mode value of 1 is rejected.
TEST_F(ProviderTest, KeyWorksOnlyOnceSetToEcb) {
  Bytes data(16, 0);
  std::uint32_t length = 16;
  EXPECT_FALSE(CryptoDecrypt(key_, data.data(), length));
  EXPECT_EQ(CryptoLastError(), kNteBadKeyState);
  EXPECT_FALSE(CryptoSetKeyParam(key_, kKpMode, 1));
  ASSERT_TRUE(CryptoSetKeyParam(key_, kKpMode, kCryptModeEcb));
  EXPECT_TRUE(CryptoDecrypt(key_, data.data(), length));
}

TEST_F(ProviderTest, ContextIsNotReleasedWhileAKeyLives) {
  EXPECT_FALSE(CryptoReleaseContext(context_));
  EXPECT_EQ(CryptoLastError(), kNteBadKeyState);
}

// A data length of 32 with a buffer size of 16 fails with kNteBadLen.
TEST_F(ProviderTest, EncryptRefusesDataLongerThanTheBuffer) {
  ASSERT_TRUE(CryptoSetKeyParam(key_, kKpMode, kCryptModeEcb));
  Bytes data(32, 0);
  std::uint32_t length = 32;
  EXPECT_FALSE(CryptoEncrypt(key_, data.data(), length, 16));
  EXPECT_EQ(CryptoLastError(), kNteBadLen);
}

// Provider type 1 is rejected, and so are flags of 0. The context pointer stays nullptr after both
// failures.
TEST(ProviderAcquireTest, OnlyTheAesProviderWithoutContainer) {
  CryptoContext* context = nullptr;
  EXPECT_FALSE(CryptoAcquireContext(&context, 1, kCryptVerifyContext));
  EXPECT_EQ(CryptoLastError(), kNteProvTypeNotDef);
  EXPECT_FALSE(CryptoAcquireContext(&context, kProvRsaAes, 0));
  EXPECT_EQ(CryptoLastError(), kNteBadFlags);
  EXPECT_EQ(context, nullptr);
}

}  // namespace

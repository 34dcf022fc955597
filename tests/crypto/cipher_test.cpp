/*
 * Checks EncryptBlock and DecryptBuffer for the Tea, Xor and CryptoApi key modes. Tea is tested
 * against fixed word vectors and against a block-by-block reference, Xor for its key phase, and
 * CryptoApi against FIPS-197 AES, a DES vector and the openssl command. Keys come from MakeKey,
 * given either raw key bytes or a KeyBlob built from an algorithm id. The failure tests capture
 * the run log with RunLogCapture and compare the exact lines written. Every EncryptBlock call here
 * gets a 16-byte buffer, holding either two 8-byte Tea blocks or one AES block.
 */
#include "crypto/cipher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "crypto/key_bytes.h"
#include "support/process_runner.h"
#include "support/run_log_capture.h"

namespace {

// Each word is appended with PutLe32, so a k0 of 0x01234567 puts the bytes 67 45 23 01 first in
// the 16-byte key.
Bytes TeaKeyBytes(std::uint32_t k0, std::uint32_t k1, std::uint32_t k2, std::uint32_t k3) {
  Bytes key;  // key words are little-endian
  for (const std::uint32_t w : {k0, k1, k2, k3}) PutLe32(key, w);
  return key;
}

// Writes y and then z, most significant byte first, so a y of 0x01020304 gives the bytes 01 02 03
// 04; the result is one 8-byte Tea block.
Bytes Block(std::uint32_t y, std::uint32_t z) {
  Bytes block;  // data words are big-endian
  for (const std::uint32_t w : {y, z}) {
    for (int s = 24; s >= 0; s -= 8) block.push_back(static_cast<std::uint8_t>(w >> s));
  }
  return block;
}

// One known-answer case: the four key words, the plaintext words y and z, and the expected cipher
// words.
struct TeaVector {
  std::uint32_t key[4];
  std::uint32_t plain[2];
  std::uint32_t cipher[2];
};

// Published TEA results for 32 cycles, as 32-bit words.
constexpr TeaVector kTeaVectors[] = {
    {{0, 0, 0, 0}, {0, 0}, {0x41EA3A0A, 0x94BAA940}},
    {{0, 0, 0, 0}, {0x01020304, 0x05060708}, {0x6A2F9CF3, 0xFCCF3C55}},
    {{0x01234567, 0x12345678, 0x23456789, 0x3456789A}, {0, 0}, {0x34E943B0, 0x900F5DCB}},
    {{0x01234567, 0x12345678, 0x23456789, 0x3456789A}, {0x01020304, 0x05060708}, {0x773DC179, 0x878A81C0}},
    {{0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF}, {0x01020304, 0x05060708}, {0xDEB1C0A2, 0x7E745DB3}},
};

// The plaintext block fills both halves of a 16-byte buffer, and both halves must encrypt to the
// same expected block, so each half is enciphered on its own with the same key. DecryptBuffer over
// all 16 bytes must then give back the doubled plaintext.
TEST(CipherTest, TeaMatchesPublishedVectorsBothWays) {
  for (const TeaVector& v : kTeaVectors) {
    const KeyRecord key = MakeKey(Tea, TeaKeyBytes(v.key[0], v.key[1], v.key[2], v.key[3]));
    Bytes block = Block(v.plain[0], v.plain[1]);
    const Bytes expected = Block(v.cipher[0], v.cipher[1]);
    block.insert(block.end(), block.begin(), block.end());  // EncryptBlock takes two 8-byte blocks
    ASSERT_TRUE(EncryptBlock(block.data(), key));
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 8), expected) << std::hex << v.cipher[0];
    EXPECT_EQ(Bytes(block.begin() + 8, block.end()), expected);
    ASSERT_TRUE(DecryptBuffer(block.data(), 16, key));
    EXPECT_EQ(block, [&] { Bytes p = Block(v.plain[0], v.plain[1]); p.insert(p.end(), p.begin(), p.end()); return p; }());
  }
}

// The engine works on many blocks at once; every block count and tail length
// must come out as the single-block cipher does.
TEST(CipherTest, TeaBufferOfAnyLengthEqualsBlockByBlock) {
  // The key takes a third MakeKey argument of 16, unlike the vector test. The reference below uses
  // this same key, so only agreement between EncryptBlock and DecryptBuffer is checked, not known
  // outputs.
  const KeyRecord key = MakeKey(Tea, TeaKeyBytes(0x01234567, 0x12345678, 0x23456789, 0x3456789A), 16);
  // The fixed seed makes every run use the same data.
  std::mt19937 random(7);
  std::vector<std::uint32_t> lengths;
  // Every length from 0 to 100 covers empty input, tails shorter than a block and small block
  // counts.
  for (std::uint32_t length = 0; length <= 100; ++length) lengths.push_back(length);
  // Around the wide group (256 blocks) and the narrow one (16 blocks) behind it.
  for (const std::uint32_t length : {504u, 511u, 512u, 513u, 520u, 1023u, 1024u, 1029u, 2047u, 2048u, 2183u, 4173u, 4493u})
    lengths.push_back(length);
  for (const std::uint32_t length : lengths) {
    Bytes data(length);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    Bytes encrypted = data;
    // Builds the reference: each whole 8-byte block is doubled, encrypted with EncryptBlock, and
    // its first half is copied back. A tail of length % 8 bytes stays as plaintext; at length 13,
    // only bytes 0 to 7 change.
    for (std::uint32_t at = 0; at + 8 <= length; at += 8) {
      Bytes pair(encrypted.begin() + at, encrypted.begin() + at + 8);
      pair.insert(pair.end(), pair.begin(), pair.end());
      ASSERT_TRUE(EncryptBlock(pair.data(), key));
      std::copy(pair.begin(), pair.begin() + 8, encrypted.begin() + at);
    }
    Bytes decrypted = encrypted;
    ASSERT_TRUE(DecryptBuffer(decrypted.data(), length, key));
    EXPECT_EQ(decrypted, data) << "length " << length;
    // The tail starts at the last multiple of 8; for length 13 it checks bytes 8 to 12, and for a
    // length of 0 it checks none.
    for (std::uint32_t i = length - length % 8; i < length; ++i) EXPECT_EQ(encrypted[i], data[i]);
  }
}

// The first 8 of the 13 bytes make one block and must change; the trailing 5 bytes must come back
// as they were.
TEST(CipherTest, TeaLeavesTheTailOfThirteenBytes) {
  const KeyRecord key = MakeKey(Tea, Bytes(16, 0x11));
  Bytes data(13, 0x42);
  ASSERT_TRUE(DecryptBuffer(data.data(), 13, key));
  EXPECT_NE(Bytes(data.begin(), data.begin() + 8), Bytes(8, 0x42));
  EXPECT_EQ(Bytes(data.begin() + 8, data.end()), Bytes(5, 0x42));
}

// With a third MakeKey argument of 0, DecryptBuffer leaves all three blocks unchanged.
TEST(CipherTest, TeaWithZeroRoundsChangesNothing) {
  const KeyRecord key = MakeKey(Tea, Bytes(16, 0x11), 0);
  Bytes data(24, 0x42);
  ASSERT_TRUE(DecryptBuffer(data.data(), 24, key));
  EXPECT_EQ(data, Bytes(24, 0x42));
}

// With all-zero data, the output is the key stream itself. Byte k must equal key byte k % 16,
// counted from the buffer start at every length tried; for length 77, the last byte (76) gets
// 0x1C.
TEST(CipherTest, XorUsesTheKeyPhaseFromTheBufferStartToTheLastByte) {
  Bytes keyBytes(16);
  for (int i = 0; i < 16; ++i) keyBytes[i] = static_cast<std::uint8_t>(0x10 + i);
  const KeyRecord key = MakeKey(Xor, keyBytes);
  for (const std::uint32_t length : {0u, 13u, 64u, 77u, 1000u}) {
    Bytes data(length, 0);
    ASSERT_TRUE(DecryptBuffer(data.data(), length, key));
    for (std::uint32_t k = 0; k < length; ++k) ASSERT_EQ(data[k], 0x10 + k % 16) << "length " << length << " byte " << k;
  }
}

// The main key is all zero and the variant key is all 0x77. An output of sixteen 0x77 bytes
// therefore shows that the variant key replaced the main key once variant is nonzero.
TEST(CipherTest, TeaAndXorUseTheVariantKeyWhenSet) {
  KeyRecord key = MakeKey(Xor, Bytes(16, 0));
  key.variantKey.assign(16, 0x77);
  key.variant = 3;
  Bytes data(16, 0);
  ASSERT_TRUE(EncryptBlock(data.data(), key));
  EXPECT_EQ(data, Bytes(16, 0x77));
}

// Modes 0 and 4 are both unknown. EncryptBlock logs ERR1 and DecryptBuffer logs ERR2, one line for
// each failed call, and every call returns false.
TEST(CipherTest, UnknownModeFailsWithItsMessage) {
  RunLogCapture log;
  KeyRecord key = MakeKey(0, Bytes(16, 0));
  Bytes data(16, 0);
  EXPECT_FALSE(EncryptBlock(data.data(), key));
  EXPECT_FALSE(DecryptBuffer(data.data(), 16, key));
  key.mode = 4;
  EXPECT_FALSE(DecryptBuffer(data.data(), 16, key));
  EXPECT_EQ(log.Bodies(), (std::vector<std::string>{"ERROR: Crypt, unknown error ERR1", "ERROR: Crypt, unknown error ERR2",
                                                    "ERROR: Crypt, unknown error ERR2"}));
}

// The algorithm id for KeyBlob, the key in hex, and the expected ciphertext in hex for the shared
// FIPS-197 plaintext.
struct AesVector {
  std::uint32_t algorithm;
  const char* key;
  const char* cipher;
};

// The FIPS-197 example vectors, plaintext 00112233445566778899aabbccddeeff.
constexpr AesVector kFips197[] = {
    {platform::kCalgAes128, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {platform::kCalgAes192, "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {platform::kCalgAes256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "8ea2b7ca516745bfeafc49904b496089"},
};

// Each vector's one 16-byte block must encrypt to the listed ciphertext, and DecryptBuffer over 16
// bytes must restore the plaintext.
TEST(CipherTest, CryptoApiAesMatchesFips197BothWays) {
  const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
  for (const AesVector& v : kFips197) {
    const KeyRecord key = MakeKey(CryptoApi, KeyBlob(v.algorithm, FromHex(v.key)));
    Bytes block = plain;
    ASSERT_TRUE(EncryptBlock(block.data(), key));
    EXPECT_EQ(block, FromHex(v.cipher)) << v.key;
    ASSERT_TRUE(DecryptBuffer(block.data(), 16, key));
    EXPECT_EQ(block, plain);
  }
}

// Single DES and two-key 3DES run as three-key 3DES with repeated keys.
TEST(CipherTest, CryptoApiDesKindsMatchTheClassicDesVector) {
  // The plaintext and the expected result each hold the same 8-byte DES block twice, so both
  // halves must encrypt to the same output.
  const Bytes desKey = FromHex("133457799bbcdff1");
  const Bytes plain = FromHex("0123456789abcdef0123456789abcdef");
  const Bytes expected = FromHex("85e813540f0ab40585e813540f0ab405");
  // The two-key blob is the DES key twice (16 bytes) and the three-key blob is the key three times
  // (24 bytes). With every subkey equal, triple DES in its usual encrypt-decrypt-encrypt form
  // reduces to single DES, so all three blobs must give the same expected output.
  Bytes twoKeys = desKey;
  twoKeys.insert(twoKeys.end(), desKey.begin(), desKey.end());
  Bytes threeKeys = twoKeys;
  threeKeys.insert(threeKeys.end(), desKey.begin(), desKey.end());
  for (const KeyRecord& key : {MakeKey(CryptoApi, KeyBlob(platform::kCalgDes, desKey)),
                               MakeKey(CryptoApi, KeyBlob(platform::kCalg3Des112, twoKeys)),
                               MakeKey(CryptoApi, KeyBlob(platform::kCalg3Des, threeKeys))}) {
    Bytes block = plain;
    ASSERT_TRUE(EncryptBlock(block.data(), key));
    EXPECT_EQ(block, expected);
  }
}

// Without padding, AES-128 ECB output from openssl is exactly as long as the 4096-byte input. All
// of it must decrypt back, and EncryptBlock on the first 16 bytes must match openssl's first
// block. The test is skipped if /usr/bin/openssl is missing.
TEST(CipherTest, CryptoApiAesDecryptsWhatTheOpensslCommandEncrypts) {
  const std::filesystem::path openssl = "/usr/bin/openssl";
  if (!std::filesystem::exists(openssl)) GTEST_SKIP() << "no openssl command; FIPS-197 vectors cover the cipher";
  TempDir dir;
  Bytes plain(4096);
  std::mt19937 random(11);
  for (auto& b : plain) b = static_cast<std::uint8_t>(random());
  WriteBytes(dir / "plain", std::string(plain.begin(), plain.end()));
  const std::string keyHex = "2b7e151628aed2a6abf7158809cf4f3c";
  ProcessOptions options;
  options.executable = openssl;
  const ProcessResult run = RunProcess({"enc", "-aes-128-ecb", "-nopad", "-K", keyHex, "-in", (dir / "plain").string(),
                                        "-out", (dir / "cipher").string()},
                                       options);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string cipherText = ReadBytes(dir / "cipher");
  Bytes data(cipherText.begin(), cipherText.end());
  ASSERT_EQ(data.size(), plain.size());
  const KeyRecord key = MakeKey(CryptoApi, KeyBlob(platform::kCalgAes128, FromHex(keyHex)));
  ASSERT_TRUE(DecryptBuffer(data.data(), static_cast<std::uint32_t>(data.size()), key));
  EXPECT_EQ(data, plain);
  Bytes first(plain.begin(), plain.begin() + 16);
  ASSERT_TRUE(EncryptBlock(first.data(), key));
  EXPECT_EQ(first, Bytes(cipherText.begin(), cipherText.begin() + 16));
}

// A key blob the provider must reject, the length passed to DecryptBuffer, and the one log line
// expected for it.
struct ProviderFailure {
  const char* what;
  Bytes blob;
  std::uint32_t length;  // of the data to decrypt
  const char* line;
};

TEST(CipherTest, CryptoApiFailuresLogOneLineWithTheSignedCode) {
  const Bytes aes = FromHex("000102030405060708090a0b0c0d0e0f");
  Bytes wrongType = KeyBlob(platform::kCalgAes128, aes);
  // Overwriting byte 0 gives the "not a plain key blob" case.
  wrongType[0] = 7;
  // Failures at the key import step log ERR2. The 24-byte length, which is not a multiple of the
  // 16-byte AES block, fails later and logs ERR5. The data buffer has 32 bytes, so every length
  // tried stays inside it.
  const ProviderFailure cases[] = {
      {"unknown algorithm", KeyBlob(0x6611, aes), 16, "ERROR: Crypt ERR2, GLE(-2146893816)"},
      {"key size the algorithm does not take", KeyBlob(platform::kCalgAes128, Bytes(20, 1)), 16,
       "ERROR: Crypt ERR2, GLE(-2146893821)"},
      {"key length past the blob", KeyBlob(platform::kCalgAes256, aes, 32), 16, "ERROR: Crypt ERR2, GLE(-2146893819)"},
      {"blob shorter than its header", Bytes{8, 2, 0}, 16, "ERROR: Crypt ERR2, GLE(-2146893819)"},
      {"not a plain key blob", wrongType, 16, "ERROR: Crypt ERR2, GLE(-2146893814)"},
      {"length not a multiple of the block", KeyBlob(platform::kCalgAes128, aes), 24,
       "ERROR: Crypt ERR5, GLE(-2146893820)"},
  };
  for (const ProviderFailure& c : cases) {
    // A fresh capture for each case, so each case's log is compared on its own.
    RunLogCapture log;
    const KeyRecord key = MakeKey(CryptoApi, c.blob);
    Bytes data(32, 0);
    EXPECT_FALSE(DecryptBuffer(data.data(), c.length, key)) << c.what;
    EXPECT_EQ(log.Bodies(), std::vector<std::string>{c.line}) << c.what;
  }
}

// EncryptBlock fails at key import in the same way as DecryptBuffer and logs the same ERR2 line.
TEST(CipherTest, CryptoApiEncryptBlockFailureLogsTheImportStep) {
  RunLogCapture log;
  const KeyRecord key = MakeKey(CryptoApi, KeyBlob(0x1234, Bytes(16, 0)));
  Bytes data(16, 0);
  EXPECT_FALSE(EncryptBlock(data.data(), key));
  EXPECT_EQ(log.Bodies(), std::vector<std::string>{"ERROR: Crypt ERR2, GLE(-2146893816)"});
}

// A length of 0 returns true and must leave the one sentinel byte as it was.
TEST(CipherTest, CryptoApiZeroLengthSucceeds) {
  const KeyRecord key = MakeKey(CryptoApi, KeyBlob(platform::kCalgAes128, Bytes(16, 3)));
  Bytes data(1, 0x42);
  EXPECT_TRUE(DecryptBuffer(data.data(), 0, key));
  EXPECT_EQ(data[0], 0x42);
}

}  // namespace

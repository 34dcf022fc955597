// The key chosen for a file when several stored keys share its extension.
// The shipped keys all have extensions of their own, so these tests carry a
// key list in which three keys share one.
#include "keychoice/key_choice.h"

#include <gtest/gtest.h>

#include <optional>

#include "cleaner/vaultmoth_q_cleaner.h"
#include "crypto/key_container.h"
#include "crypto/key_scrambling.h"
#include "crypto/test_vectors.h"
#include "platform/text.h"
#include "streams/raw_file.h"
#include "support/cleaning_fixture.h"
#include "support/run_log_capture.h"

namespace fs = std::filesystem;

namespace {

// Text that the keytool turns into a container; the trailing counts label the order in which
// LoadKeyContainer stores the keys, and each case's encryptWith and chosen are indexes into that
// order, so reordering these lines changes which key every case means. Keys 0, 1 and 2 share the
// third field and key 3 has its own, which matches the candidate list "0, 1, 2" in the refusals.
constexpr char kKeys[] =
    "xor    3c9a5f17e2448b01d6f3290ec57ab468  dup  0  0x100000  0   16\n"   // 0
    "xor    a1b2c3d4e5f60718293a4b5c6d7e8f90  dup  0  0x100000  0   16\n"   // 1
    "tea    9e3779b97f4a7c15f39cc0605cedc834  dup  0  0x100000  32  8\n"    // 2
    "aes128 000102030405060708090a0b0c0d0e0f  one  0  0x100000  0   16\n";  // 3
// Key 0's bytes exactly as written in kKeys; WithDecoyForKey1 reads them, so the two must change
// together.
constexpr std::uint8_t kXor0[16] = {0x3c, 0x9a, 0x5f, 0x17, 0xe2, 0x44, 0x8b, 0x01,
                                    0xd6, 0xf3, 0x29, 0x0e, 0xc5, 0x7a, 0xb4, 0x68};
// Key 1's bytes exactly as written in kKeys, kept in step with it for the same reason.
constexpr std::uint8_t kXor1[16] = {0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6, 0x07, 0x18,
                                    0x29, 0x3a, 0x4b, 0x5c, 0x6d, 0x7e, 0x8f, 0x90};

// Each test starts from a fresh temporary key folder and a cleaner that holds the keys from kKeys,
// their test vectors and a work buffer of kWorkBufferSize bytes.
class KeyChoiceTest : public CleaningTest {
 protected:
  void SetUp() override {
    keyList_ = keysDir_ / "keys.txt";
    WriteBytes(keyList_, kKeys);
    const fs::path container = keysDir_ / "keys.bin";
    ProcessOptions options;
    options.executable = KeytoolExecutable();
    // The container comes from the real keytool executable; if it exits non-zero, SetUp stops here
    // and no case runs on an empty key set.
    ASSERT_EQ(RunProcess({"container", keyList_.string(), container.string()}, options).exitCode, 0);
    const std::string bytes = ReadBytes(container);
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    // The container is stored scrambled, so its bytes are unscrambled in place before
    // LoadKeyContainer parses them.
    UnscrambleKeyData(data.data(), data.size());
    ASSERT_TRUE(LoadKeyContainer(cleaner.keys, data.data(), data.size()));
    BuildTestVectors(cleaner.keys);
    cleaner.workBuffer.reset(new std::uint8_t[VaultmothQCleaner::kWorkBufferSize]);
  }

  TempDir keysDir_;
  RunLogCapture log_;
  VaultmothQCleaner cleaner;
};

// 128 bytes at a block boundary that key 0 encrypts into key 1's encrypted
// zeros: the content then points to key 1 as well as to key 0.
std::string WithDecoyForKey1(std::string plain) {
  // Byte k is key 0's byte XOR key 1's byte at k mod 16, so XOR with key 0 leaves key 1's byte:
  // for k = 0, 0x3c ^ 0xa1 = 0x9d, and 0x9d ^ 0x3c = 0xa1. Offset 8000 is a multiple of 16, and
  // 128 bytes make eight 16-byte blocks. The plain text must be at least 8128 bytes long, because
  // operator[] does no bounds check.
  for (std::size_t k = 0; k < 128; ++k) plain[8000 + k] = static_cast<char>(kXor0[k % 16] ^ kXor1[k % 16]);
  return plain;
}

// Replaces the first five bytes with "%PDF-", keeping the length, so the .pdf type check has a
// header to match.
std::string AsPdf(std::string plain) { return plain.replace(0, 5, "%PDF-"); }

// One file to choose a key for. When chosen is empty, ChooseKey must refuse with exactly the text
// in refusal. A seed of -1 leaves the name's first letter to Encrypt.
struct ChoiceCase {
  const char* what;
  int encryptWith;
  std::string name;
  std::string plain;
  std::optional<int> chosen;
  std::string refusal = {};
  int seed = -1;  // the byte the encrypting system made of the name's first letter
};

TEST_F(KeyChoiceTest, TakesTheOneKeyContentAndTypeConfirm) {
  const std::vector<ChoiceCase> cases = {
      {"content names one xor key", 0, "a.bin", PlainContent(40000, 1), 0},
      {"content names the other xor key", 1, "b.bin", PlainContent(40000, 2), 1},
      {"content names the tea key under its variant", 2, "c.bin", PlainContent(40000, 3), 2},
      {"content names two keys, the type check drops the wrong one", 0, "d.pdf",
       AsPdf(WithDecoyForKey1(PlainContent(40000, 4))), 0},
      {"content names two keys and the type says nothing", 0, "e.bin", WithDecoyForKey1(PlainContent(40000, 5)),
       std::nullopt, "several keys fit, candidates: 0, 1"},
      {"content names none", 0, "f.bin", PlainContent(40000, 6, false), std::nullopt,
       "its content confirms none of the keys for its extension, candidates: 0, 1, 2"},
      {"content names a key whose output fails the type check", 1, "g.pdf", PlainContent(40000, 7), std::nullopt,
       "its content confirms none of the keys for its extension, candidates: 0, 1, 2"},
      {"one key for the extension needs no evidence", 3, "h.bin", PlainContent(40000, 8, false), 3},
      {"content names the tea key, the name's first letter from another code page", 2,
       "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.pdf", AsPdf(PlainContent(40000, 9)), 2, {}, 0xCE},
  };
  // Each case encrypts its own file, so one case's outcome never depends on another's.
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path encrypted = Encrypt(c.encryptWith, c.name, c.plain, c.seed);
    const std::wstring path = platform::FromNative(encrypted.string());
    RawFile input(kNoSizeLimit, OpenRequest{path.c_str(), ReadOnly});
    // ChooseKey gets both the wide path and the open stream: the name supplies the extension and
    // first letter, and the stream supplies the content.
    const KeyChoice choice = ChooseKey(cleaner, path, input);
    if (c.chosen) {
      // On an unexpected refusal, the refusal text is printed to show why no key was taken.
      ASSERT_NE(choice.key, nullptr) << platform::ToNative(choice.refusal);
      EXPECT_EQ(choice.key, cleaner.keys[*c.chosen].get());
      // A chosen key must also be logged under its index and the file's native path.
      EXPECT_TRUE(log_.Has("INFO: Key " + std::to_string(*c.chosen) + " chosen for [" + encrypted.string() + "]"));
    } else {
      EXPECT_EQ(choice.key, nullptr);
      EXPECT_EQ(platform::ToNative(choice.refusal), c.refusal);
    }
  }
}

// A .txt name matches no stored key's extension, so the refusal comes before any content is read.
TEST_F(KeyChoiceTest, AFileOfNoStoredKeysExtensionIsRefused) {
  WriteBytes(work_ / "plain.txt", "text");
  const std::wstring path = platform::FromNative((work_ / "plain.txt").string());
  RawFile input(kNoSizeLimit, OpenRequest{path.c_str(), ReadOnly});
  const KeyChoice choice = ChooseKey(cleaner, path, input);
  EXPECT_EQ(choice.key, nullptr);
  EXPECT_EQ(platform::ToNative(choice.refusal), "no stored key is for its extension");
}

}  // namespace

// Good files the first bytes cannot vouch for: content that is random with
// the right key as with a wrong one, evidence at a file's end, text ending
// with a DOS end-of-file mark.
#include <filesystem>

#include "support/cleaning_fixture.h"
#include "support/sample_documents.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

const std::string kKey = std::to_string(kAes256);  // zzv: header 7, region 65536

// A database whose own program encrypted its pages: random throughout.
std::string EncryptedDatabase(unsigned seed) { return PlainContent(40000, seed, false); }

// Alone, nothing tells such a file from a wrong key's output: refused, and
// forced runs clean it with the warning.
TEST_F(CleaningTest, RandomContentAloneIsRefused) {
  const fs::path encrypted = Encrypt(kAes256, "vault.db", EncryptedDatabase(601));
  const ProcessResult run = Clean({"/s", "/k", kKey, work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(LogHas("INFO: Decrypted content of [" + encrypted.string() +
                     "] gives no evidence about the key; decided at the end of the run"));
  EXPECT_TRUE(LogHas("INFO: Not cleaned [" + encrypted.string() +
                     "], decrypted content does not match its type, wrong key?"));
  EXPECT_FALSE(fs::exists(work_ / "vault.db"));

  const ProcessResult forced = Clean({"/s", "/f", "/k", kKey, work_.path().string()});
  EXPECT_EQ(forced.exitCode, 0) << forced.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "vault.db"), EncryptedDatabase(601)));
  EXPECT_TRUE(LogHas("WARNING: Decrypted content of [" + encrypted.string() +
                     "] does not match its type (wrong key?), cleaned because the run is forced"));
}

// With files whose signature confirms the key, in the same run: one met
// before the confirmation waits for the end of the walk, one met after is
// cleaned at once.
TEST_F(CleaningTest, RandomContentIsCleanedWhereTheRunConfirmsTheKey) {
  const fs::path before = Encrypt(kAes256, "a-vault.db", EncryptedDatabase(602));
  const fs::path confirming = Encrypt(kAes256, "b-app.sqlite", SqliteDatabase(603));
  const fs::path after = Encrypt(kAes256, "c-vault.db", EncryptedDatabase(604));
  const ProcessResult run = Clean({"/s", "/k", kKey, work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "a-vault.db"), EncryptedDatabase(602)));
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "b-app.sqlite"), SqliteDatabase(603)));
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "c-vault.db"), EncryptedDatabase(604)));
  EXPECT_TRUE(LogHas("INFO: Decrypted content of [" + before.string() +
                     "] gives no evidence about the key; decided at the end of the run"));
  EXPECT_TRUE(LogHas("INFO: Decrypted content of [" + after.string() +
                     "] gives no evidence about the key; other files of this run confirm it"));
  EXPECT_TRUE(LogHasPrefix("INFO: Summary: 3 scanned, 3 cleaned, 0 not cleaned"));
  EXPECT_NE(run.output.find("[Later]"), std::string::npos) << run.output;
}

// The last segment of a split archive starts inside compressed data, but
// ends with the archive's end-of-central-directory record: evidence enough,
// in a run of its own, where the end went through the cipher.
TEST_F(CleaningTest, SplitArchiveSegmentIsConfirmedByItsEnd) {
  using namespace std::string_literals;
  const std::string segment = Compressed(12000, 605) + "PK\x05\x06\x02\x00\x02\x00\x03\x00\x03\x00"s +
                              "\xB4\x00\x00\x00\x10\x27\x00\x00\x00\x00"s;
  const fs::path encrypted = Encrypt(kAesNoHeader, "backup.zip", segment);
  const ProcessResult run = Clean({"/s", "/k", std::to_string(kAesNoHeader), encrypted.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "backup.zip"), segment));
  EXPECT_TRUE(LogHas("INFO: Cleaned [" + encrypted.string() + "]"));
  EXPECT_FALSE(LogHasPrefix("INFO: Decrypted content of"));
}

// Old editors end text with Ctrl-Z; saved as .doc it is still text.
TEST_F(CleaningTest, TextEndingWithCtrlZIsCleaned) {
  const std::string text = Prose(3000, 606) + "\x1A";
  const fs::path encrypted = Encrypt(kAes256, "letter.doc", text);
  const ProcessResult run = Clean({"/s", "/k", kKey, encrypted.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "letter.doc"), text));
}

}  // namespace

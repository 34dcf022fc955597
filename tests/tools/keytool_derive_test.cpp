// vaultmoth-keytool derive: a key recovered from one file and its encrypted copy must
// clean other files encrypted with the same key.
#include <filesystem>

#include "support/cleaning_fixture.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

// One derive run and its check: the `original` of `originalSize` bytes is encrypted with `key` and
// passed to derive with `options`. Derive must print `keyLine`. A second file of `secondSize`
// bytes, encrypted with the same key, must then clean back to its plain bytes.
struct DeriveCase {
  const char* what;
  int key;
  std::size_t originalSize;
  std::vector<std::string> options;
  std::string keyLine;  // what derive prints
  std::size_t secondSize;
};

TEST_F(CleaningTest, DerivedKeyFileCleansAnotherFileWithExternalKey) {
  // Each second file is longer than its region, so bytes after the region are cleaned too. The
  // third original (3000 bytes) ends before the 8192-byte region does, so only --region can give
  // the region's length; its line then matches the first case's.
  const std::vector<DeriveCase> cases = {
      {"no header", kXorNoHeader, 20000, {}, "xor 3c9a5f17e2448b01d6f3290ec57ab468 xqz 0 8192 0 16", 30001},
      // The encryptor leaves a region's last 1-3 bytes plain: the pair shows
      // the region only to a multiple of 4, which decrypts the same bytes.
      {"header 37, region past the first chunk", kXorOddHeader, 1100000, {},
       "xor 0f1e2d3c4b5a69788796a5b4c3d2e1f0 lkd 37 1000004 0 16", 2500003},
      {"original shorter than the region, region given", kXorNoHeader, 3000, {"--region", "8192"},
       "xor 3c9a5f17e2448b01d6f3290ec57ab468 xqz 0 8192 0 16", 20000},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const DeriveCase& c = cases[k];
    SCOPED_TRACE(c.what);
    // Seeds 90+k and 95+k never coincide for these three cases, so the second file's content
    // differs from the one the key was derived from.
    const std::string original = PlainContent(c.originalSize, static_cast<unsigned>(90 + k));
    WriteBytes(work_ / "original.bin", original);
    const fs::path encrypted = Encrypt(c.key, "first.bin", original);
    std::vector<std::string> derive = {"derive", (work_ / "original.bin").string(), encrypted.string(), "-o",
                                       (tool_ / "decoder.keys").string()};
    // The options come after -o, so derive has to accept them in any position.
    derive.insert(derive.end(), c.options.begin(), c.options.end());
    const ProcessResult derived = RunKeytool(derive);
    ASSERT_EQ(derived.exitCode, 0) << derived.output;
    // The whole output must be exactly the key line and one newline.
    EXPECT_EQ(derived.output, c.keyLine + "\n");

    const std::string second = PlainContent(c.secondSize, static_cast<unsigned>(95 + k));
    const fs::path secondEncrypted = Encrypt(c.key, "second.bin", second);
    // The cleaner gets only the second encrypted file; the key it needs comes from the
    // decoder.keys that derive wrote under tool_.
    const ProcessResult run = Clean({"/s", "/b", secondEncrypted.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(SameBytes(ReadBytes(work_ / "second.bin"), second));
    // Emptying work_ makes each case start without the previous case's originals and cleaned
    // files.
    for (const auto& entry : fs::directory_iterator(work_.path())) fs::remove(entry.path());
  }
}

// A refusal check: `damage` changes a copy of the one encrypted file, which is saved as
// `encryptedName`. Derive, run with `options`, must then fail with `message` in its output.
struct RefusalCase {
  const char* what;
  std::string encryptedName;
  // Changes the encrypted copy of a 20000-byte file (key 0: header 0, region 8192).
  void (*damage)(std::string& encrypted);
  std::vector<std::string> options;
  std::string message;
};

// Two cases apply no damage: "--header 16" is refused because the undamaged copy already differs
// at offset 0, and "pair" is refused for its name alone.
TEST_F(CleaningTest, DeriveRefusesWhatOneXorKeyCannotExplain) {
  const std::vector<RefusalCase> cases = {
      {"sizes differ", "a.xqz", [](std::string& e) { e += 'x'; }, {}, "the files differ in size (20000 and 20001 bytes)"},
      {"difference after the region", "a.xqz", [](std::string& e) { e[15000] ^= 1; }, {"--region", "8192"},
       "the files differ at offset 15000, outside the encrypted region (header 0, region 8192)"},
      {"difference before the given header", "a.xqz", [](std::string&) {}, {"--header", "16"},
       "the files differ at offset 0, inside the header of 16 bytes"},
      {"not periodic", "a.xqz", [](std::string& e) { e[5000] ^= 1; }, {},
       "the difference does not repeat with period 16 at offset 5000"},
      {"region to the end of the file", "a.xqz", [](std::string& e) { e[19999] ^= 1; }, {},
       "the region's length cannot be seen: give --region N"},
      {"no extension", "pair", [](std::string&) {}, {}, "has no extension: give --extension EXT"},
  };
  const std::string original = PlainContent(20000, 99);
  WriteBytes(work_ / "original.bin", original);
  // One encryption is shared by every case; each case damages its own copy, so earlier damage
  // never carries over.
  const std::string encrypted = ReadBytes(Encrypt(kXorNoHeader, "a", original));
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = encrypted;
    c.damage(damaged);
    WriteBytes(work_ / c.encryptedName, damaged);
    std::vector<std::string> derive = {"derive", (work_ / "original.bin").string(), (work_ / c.encryptedName).string(),
                                       "-o", (tool_ / "decoder.keys").string()};
    derive.insert(derive.end(), c.options.begin(), c.options.end());
    const ProcessResult result = RunKeytool(derive);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("vaultmoth-keytool: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    // Nothing deletes decoder.keys between cases, so a key file written by any one refusal would
    // also fail every later case here.
    EXPECT_FALSE(fs::exists(tool_ / "decoder.keys"));
  }

  // An unencrypted copy under an encrypted-looking name; only the message is checked here, not the
  // exit code.
  WriteBytes(work_ / "b.xqz", original);
  EXPECT_NE(RunKeytool({"derive", (work_ / "original.bin").string(), (work_ / "b.xqz").string(), "-o",
                     (tool_ / "decoder.keys").string()})
                .output.find("the files are equal"),
            std::string::npos);
}

// These files do not exist, yet the usage and exit code 2 must appear. Argument errors are
// therefore caught before any file is read, and they differ from refusals, which exit with 1.
TEST(KeytoolDeriveTest, BadArgumentsShowTheUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"derive", "a", "b"},                               // no output
      {"derive", "a", "-o", "k"},                         // one file
      {"derive", "a", "b", "c", "-o", "k"},               // three files
      {"derive", "a", "b", "-o", "k", "--header", "x"},   // not a number
      {"derive", "a", "b", "-o", "k", "--region"},        // no value
  };
  for (const auto& arguments : cases) {
    const ProcessResult result = RunKeytool(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments.size();
    EXPECT_NE(result.output.find("vaultmoth-keytool derive <original> <encrypted> -o <key-file>"), std::string::npos);
  }
}

}  // namespace

// Files whose decrypted content gives no evidence of their own take a TEA
// key's variant from the run only where their name gives that variant: an
// ASCII first letter gives one, a letter outside ASCII whatever byte the
// encrypting system's code page made of it, which only files of the run that
// start with the same letter show.
#include <filesystem>

#include "support/cleaning_fixture.h"
#include "support/sample_documents.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTeaWithoutHeader = 4;  // tmq: header 0, region 4096

// Random content under a name whose type may be random: no evidence either way.
std::string RandomArchive(unsigned seed) { return PlainContent(20000, seed, false); }

struct VariantFile {
  std::string name;
  int seed;  // the byte the encrypting system made of the first letter
  std::string plain;
  // Where the run cannot tell the variant: the variants it names, and the
  // one a forced run cleans with.
  std::string candidates = {};
  int forcedVariant = -1;
};

// Documents whose signature confirms the key at their own variant, from
// systems of several code pages, and an archive of random bytes named like
// each of them.
std::vector<VariantFile> RunOfManyCodePages() {
  return {
      {"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.xls", 0xCE, CompoundDocument(41)},  // Cyrillic
      {"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 backup.zip", 0xCE, RandomArchive(42)},
      // Inside the region: judged only once its end is seen.
      {"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 part.zip", 0xCE, PlainContent(3000, 52, false)},
      {"\xE5\xA0\xB1\xE5\x91\x8A.doc", 0x95, CompoundDocument(43)},  // Japanese: its first byte
      {"\xE5\xA0\xB1\xE5\x91\x8A backup.zip", 0x95, RandomArchive(44)},
      // One letter, two systems: one made 0xD6 of it, the other its best fit "O".
      {"\xC3\x96lbild.xls", 0xD6, CompoundDocument(45)},
      {"\xC3\x96stlich.doc", 'O', CompoundDocument(46)},
      {"\xC3\x96l backup.zip", 0xD6, RandomArchive(47), "79, 214", 0xD6},
      // No file of the run starts with this letter: the Central European
      // byte is no more likely than what the program makes of it.
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA backup.zip", 0xA3, RandomArchive(48), "63", '?'},
      {"annual.xls", 'a', CompoundDocument(49)},
      {"archive.zip", 'a', RandomArchive(50)},
      {"report.zip", 'r', RandomArchive(51), "114", 'r'},
  };
}

class VariantConfirmationTest : public CleaningTest, public testing::WithParamInterface<const char*> {
 protected:
  std::vector<std::string> Arguments(std::vector<std::string> first) const {
    const std::string mode = GetParam();
    if (mode == "/k") {
      first.insert(first.end(), {"/k", std::to_string(kTeaWithoutHeader)});
    } else {
      first.push_back(mode);
    }
    first.push_back(work_.path().string());
    return first;
  }

  std::vector<fs::path> EncryptAll(const std::vector<VariantFile>& files) {
    std::vector<fs::path> encrypted;
    for (const VariantFile& file : files) {
      encrypted.push_back(Encrypt(kTeaWithoutHeader, file.name, file.plain, file.seed));
    }
    return encrypted;
  }
};

TEST_P(VariantConfirmationTest, NoEvidenceBorrowsOnlyAVariantItsNameAllows) {
  const std::vector<VariantFile> files = RunOfManyCodePages();
  const std::vector<fs::path> encrypted = EncryptAll(files);
  const ProcessResult run = Clean(Arguments({"/s"}));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    const std::string shown = encrypted[i].string();
    if (files[i].candidates.empty()) {
      EXPECT_TRUE(SameBytes(ReadBytes(work_ / files[i].name), files[i].plain));
      EXPECT_TRUE(LogHas("INFO: Cleaned [" + shown + "]"));
    } else {
      EXPECT_FALSE(fs::exists(work_ / files[i].name));
      EXPECT_TRUE(fs::exists(encrypted[i]));
      const std::string which = files[i].candidates.find(',') == std::string::npos
                                    ? "no other file of this run confirms a key variant its name allows"
                                    : "other files of this run confirm several key variants its name allows";
      EXPECT_TRUE(LogHas("INFO: Not cleaned [" + shown + "], decrypted content gives no evidence about the key, and " +
                         which + ", candidates: " + files[i].candidates));
    }
  }
  EXPECT_TRUE(LogHas("INFO: Decrypted content of [" + (work_ / "archive.zip.tmq").string() +
                     "] gives no evidence about the key; other files of this run confirm it with key variant 97"));
}

TEST_P(VariantConfirmationTest, ForcedRunNamesTheVariantItCleansWith) {
  const std::vector<VariantFile> files = RunOfManyCodePages();
  const std::vector<fs::path> encrypted = EncryptAll(files);
  const ProcessResult run = Clean(Arguments({"/s", "/f"}));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    EXPECT_TRUE(fs::exists(work_ / files[i].name));
    if (files[i].forcedVariant == -1) continue;
    const std::string warning = "WARNING: Decrypted content of [" + encrypted[i].string() + "]";
    const std::string variant = " (key variant " + std::to_string(files[i].forcedVariant) + ")";
    const auto bodies = LogBodies();
    EXPECT_TRUE(std::any_of(bodies.begin(), bodies.end(), [&](const std::string& body) {
      return body.rfind(warning, 0) == 0 && body.size() > variant.size() &&
             body.compare(body.size() - variant.size(), variant.size(), variant) == 0;
    }));
    // Cleaned with the seed's variant, or (the letter's unknown byte) with another.
    EXPECT_EQ(ReadBytes(work_ / files[i].name) == files[i].plain, files[i].forcedVariant == files[i].seed);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, VariantConfirmationTest, testing::Values("/k", "/x"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "/k" ? "OneKey" : "KeyChoice";
                         });

}  // namespace

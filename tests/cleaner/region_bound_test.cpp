// A key whose region is known only as a lower bound, as the key tool recovers
// it from files encrypted to their ends: a longer file is cleaned only where
// its end shows it restored whole. Key files written before the bound was
// kept read and clean as they always did.
#include <filesystem>
#include <sstream>

#include "support/cleaning_fixture.h"
#include "support/sample_documents.h"

namespace fs = std::filesystem;

namespace {

constexpr char kBoundKeyHex[] = "5be1c8027f93ad4e16b0e7395cd2846a";
constexpr std::uint32_t kPastEveryFile = 0x10000000;

// A document of about `size` bytes that begins as a real one of its type.
std::string Grown(std::string start, std::size_t size, unsigned seed) {
  while (start.size() < size) start += Prose(500, seed++) + std::string(300, '\0');
  start.resize(size);
  return start;
}

struct PlainFile {
  std::string name;
  std::string plain;
};

class RegionBoundTest : public CleaningTest {
 protected:
  RegionBoundTest() { keyList_ = keys_ / "keys.txt"; }

  void UseRegion(std::uint32_t region) {
    WriteBytes(keyList_, std::string("xor ") + kBoundKeyHex + " vmq 0 " + std::to_string(region) + " 0 16\n");
  }

  // Eight images and databases of 2 to 4 KiB, encrypted with the list's key.
  std::vector<fs::path> EncryptSmallFiles() {
    std::vector<fs::path> encrypted;
    for (unsigned i = 0; i < 8; ++i) {
      const std::size_t size = 2000 + i * 250;
      const std::string name = "small" + std::to_string(i) + (i % 2 == 0 ? ".png" : ".sqlite");
      small_.push_back({name, i % 2 == 0 ? PngImage(size, 70 + i) : SqliteDatabase(size, 70 + i)});
      encrypted.push_back(Encrypt(0, name, small_.back().plain));
    }
    return encrypted;
  }

  ProcessResult Recover(std::vector<fs::path> files) {
    std::vector<std::string> arguments = {"recover"};
    for (const fs::path& file : files) arguments.push_back(file.string());
    arguments.insert(arguments.end(), {"-o", keyFile_.string()});
    const ProcessResult run = RunKeytool(arguments);
    // The cleaner reads a key file only when nobody else may write it.
    if (fs::exists(keyFile_)) {
      fs::permissions(keyFile_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::others_read);
    }
    return run;
  }

  TempDir keys_;
  fs::path keyFile_ = tool_ / "decoder.keys";  // "/b" reads it beside the cleaner
  std::vector<PlainFile> small_;
};

// header + region of the key line that starts the key tool's output.
std::uint64_t BoundOf(const std::string& output) {
  std::istringstream line(output.substr(0, output.find('\n')));
  std::string kind, key, extension;
  std::uint64_t header = 0, region = 0;
  line >> kind >> key >> extension >> header >> region;
  return header + region;
}

TEST_F(RegionBoundTest, LongerFileIsCleanedOnlyWhereItsEndShowsItRestored) {
  UseRegion(kPastEveryFile);
  const ProcessResult recovered = Recover(EncryptSmallFiles());
  ASSERT_EQ(recovered.exitCode, 0) << recovered.output;
  const std::uint64_t bound = BoundOf(recovered.output);
  EXPECT_NE(recovered.output.find("# region: at least "), std::string::npos) << recovered.output;
  const ProcessResult dump = RunKeytool({"dump", "--keyfile", keyFile_.string()});
  EXPECT_EQ(dump.exitCode, 0) << dump.output;
  EXPECT_NE(dump.output.find(" 0 16  # region: at least " + std::to_string(bound) + " bytes\n"), std::string::npos)
      << dump.output;

  // Encrypted to their ends as the small files were, and longer. An end
  // mark with bytes after it (a tag's fields, an archive's comment) shows
  // nothing of them: the region could end among them.
  std::string commented = ZipArchive(20000, 85);
  const std::string comment(200, 'c');
  commented[commented.size() - 2] = static_cast<char>(comment.size());
  commented += comment;
  std::string tagged = Grown(std::string("ID3") + std::string(7, '\0'), 20000 - 128, 86);
  tagged += "TAG" + std::string(125, ' ');
  const std::vector<PlainFile> longer = {
      {"photos.zip", ZipArchive(20000, 84)},  // its end record comes out of the cipher, last
      {"songs.sqlite", SqliteDatabase(20000, 81)},
      {"budget.xls", Grown(CompoundDocument(82), 20000, 83)},
      {"notes.zip", commented},
      {"song.mp3", tagged},
  };
  std::vector<fs::path> encrypted;
  for (const PlainFile& file : longer) encrypted.push_back(Encrypt(0, file.name, file.plain));
  const ProcessResult run = Clean({"/s", "/b", work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const PlainFile& file : small_) EXPECT_TRUE(SameBytes(ReadBytes(work_ / file.name), file.plain)) << file.name;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "photos.zip"), longer[0].plain));
  for (std::size_t i = 1; i < longer.size(); ++i) {
    SCOPED_TRACE(longer[i].name);
    const std::string shown = encrypted[i].string();
    EXPECT_FALSE(fs::exists(work_ / longer[i].name));
    EXPECT_TRUE(LogHas("INFO: Not cleaned [" + shown + "], the key's region is known only to " +
                       std::to_string(bound) + " bytes; [" + shown +
                       "] is longer: add it to vaultmoth-keytool recover"));
  }
}

// The tool's files are longer than the region: the key's region is exact and
// cleans every file, the longer ones with their plain ends copied.
TEST_F(RegionBoundTest, LongerFileGivenToRecoverSettlesTheRegion) {
  UseRegion(6000);
  std::vector<fs::path> files = EncryptSmallFiles();
  const PlainFile database{"songs.sqlite", SqliteDatabase(20000, 85)};
  files.push_back(Encrypt(0, database.name, database.plain));
  const ProcessResult recovered = Recover(files);
  ASSERT_EQ(recovered.exitCode, 0) << recovered.output;
  EXPECT_NE(recovered.output.find("# region: exactly 6000 bytes"), std::string::npos) << recovered.output;
  EXPECT_EQ(recovered.output.find("at least"), std::string::npos) << recovered.output;
  const ProcessResult run = Clean({"/s", "/b", work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const PlainFile& file : small_) EXPECT_TRUE(SameBytes(ReadBytes(work_ / file.name), file.plain)) << file.name;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / database.name), database.plain));
}

// A key file of "xor 5be1c8027f93ad4e16b0e7395cd2846a vmq 0 4096 0 16", as the
// key tool wrote it before a region could be a lower bound.
constexpr char kKeyFileWrittenBefore[] =
    "60495959590240915b1eca740f476936e8fd8bd5b355595959a7b4b05959595959594959595959595949595959";

std::string FromHexDigits(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

TEST_F(RegionBoundTest, KeyFileWrittenBeforeReadsAndCleansAsBefore) {
  WriteBytes(keyFile_, FromHexDigits(kKeyFileWrittenBefore));
  fs::permissions(keyFile_, fs::perms::owner_read | fs::perms::owner_write);
  const ProcessResult dump = RunKeytool({"dump", "--keyfile", keyFile_.string()});
  EXPECT_EQ(dump.exitCode, 0) << dump.output;
  EXPECT_EQ(dump.output, "# kind key-hex extension header-length region-length rounds block-size\n"
                         "xor 5be1c8027f93ad4e16b0e7395cd2846a vmq 0 4096 0 16\n");
  UseRegion(4096);
  // One file inside the region, and one longer, whose plain rest is copied.
  const std::vector<PlainFile> files = {{"short.doc", Grown(CompoundDocument(86), 3000, 87)},
                                        {"long.sqlite", SqliteDatabase(20000, 88)}};
  for (const PlainFile& file : files) Encrypt(0, file.name, file.plain);
  const ProcessResult run = Clean({"/s", "/b", work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const PlainFile& file : files) EXPECT_TRUE(SameBytes(ReadBytes(work_ / file.name), file.plain)) << file.name;
  EXPECT_TRUE(LogHasPrefix("INFO: Summary: 2 scanned, 2 cleaned, 0 not cleaned"));
}

}  // namespace

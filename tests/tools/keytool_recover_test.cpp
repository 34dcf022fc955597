// vaultmoth-keytool recover: documents encrypted with keys the project does
// not carry give back their key, header and region, or a refusal; never a
// key that is not the one used. A recovered key cleans them through "/b".
#include <cctype>
#include <filesystem>
#include <random>

#include "support/cleaning_fixture.h"
#include "support/sample_documents.h"

namespace fs = std::filesystem;

namespace {

enum class Kind { Compound, Zip, Pdf, Sqlite, Png, Archive, TwoByteText, NameList };

constexpr std::size_t kEndPadding = 200;

struct Document {
  std::string bytes;
  std::string extension;
};

// A sample document grown to `size` bytes the way real ones go on after
// their first structures: text, zero padding and compressed streams, and
// padding at the end.
Document MakeDocument(Kind kind, std::size_t size, unsigned seed) {
  struct Sample {
    std::string (*make)(unsigned seed);
    const char* extension;
  };
  static const Sample kSamples[] = {
      {CompoundDocument, "doc"}, {ZipDocument, "docx"}, {PdfDocument, "pdf"}};
  if (kind == Kind::Png) return {PngImage(size, seed), "png"};
  if (kind == Kind::Sqlite) return {SqliteDatabase(size, seed), "sqlite"};
  if (kind == Kind::Archive) return {ZipArchive(size, seed), "docx"};
  if (kind == Kind::NameList) return {"%PDF-1.4\n" + FileNames(size, seed), "pdf"};
  if (kind == Kind::TwoByteText) {
    // Text kept as two-byte characters, as word processors keep it.
    const std::string text = Prose(size / 2, seed);
    std::string document = CompoundDocument(seed) + Utf16(std::u32string(text.begin(), text.end()));
    document.resize(size, '\0');
    return {document, "doc"};
  }
  const Sample& sample = kSamples[static_cast<int>(kind)];
  Document document{sample.make(seed), sample.extension};
  for (unsigned part = 0; document.bytes.size() + kEndPadding < size; ++part) {
    document.bytes += Prose(300 + (seed * 7 + part * 13) % 600, seed + part) +
                      std::string(200 + part % 5 * 60, '\0') + Compressed(400 + (seed + part) % 300, seed ^ part);
  }
  document.bytes.resize(size - kEndPadding);
  document.bytes.append(kEndPadding, '\0');
  return document;
}

std::string RandomKeyHex(unsigned seed) {
  std::mt19937 random(seed);
  std::string hex;
  for (int i = 0; i < 16; ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(random() & 0xFF));
    hex += digits;
  }
  return hex;
}

// What the files must give: the key used, a refusal, or either, but never
// another key.
enum class Expect { Key, Refusal, KeyOrRefusal };

struct RecoverCase {
  const char* what;
  std::vector<Kind> kinds;  // the files, in turn
  std::size_t files;
  std::size_t size;  // of each, give or take a few KiB
  std::uint32_t header;
  std::uint32_t region;
  Expect expect;
  const char* says;  // part of the output
};

constexpr std::uint32_t kBeyondFiles = 0x10000000;

class RecoverTest : public CleaningTest {
 protected:
  RecoverTest() { keyList_ = keys_ / "keys.txt"; }
  TempDir keys_;
};

const RecoverCase kRecoverCases[] = {
    {"ten documents, header 0, 4 KiB region", {Kind::Compound, Kind::Pdf, Kind::Sqlite, Kind::Zip}, 10, 9000, 0,
     4096, Expect::Key, "# region: exactly 4096 bytes"},
    {"three documents, header 37, 64 KiB region", {Kind::Sqlite, Kind::Compound, Kind::Pdf}, 3, 90000, 37, 65536,
     Expect::Key, "# region: exactly 65536 bytes"},
    {"ten documents, header 512, region past their ends", {Kind::Compound, Kind::Pdf, Kind::Sqlite, Kind::Zip}, 10,
     12000, 512, kBeyondFiles, Expect::Key, "# region: at least"},
    {"three documents, header 3, region past their ends", {Kind::Sqlite, Kind::Compound, Kind::Pdf}, 3, 20000, 3,
     kBeyondFiles, Expect::Key, "3 of 3 files restore to a fitting type (3 with their type's signature decrypted)"},
    // One file shows the byte on either side of the header's end once:
    // seldom enough to tell it.
    {"one database, header 3, region past its end", {Kind::Sqlite}, 1, 20000, 3, kBeyondFiles,
     Expect::KeyOrRefusal, ""},
    {"one compound document, header 512, 4 KiB region", {Kind::Compound}, 1, 30000, 512, 4096,
     Expect::KeyOrRefusal, ""},
    {"ten documents, header 37, 64 KiB region", {Kind::Pdf, Kind::Compound, Kind::Sqlite, Kind::Zip}, 10, 70000, 37,
     65536, Expect::Key, "# region: exactly 65536 bytes"},
    // The bytes on either side of the header and the region's end are
    // compressed image data in every file that reaches them: only the
    // images' chunk checksums tell where the region starts and ends.
    {"two images and a database, header 301, 64 KiB region", {Kind::Png, Kind::Sqlite, Kind::Png}, 3, 90000, 301,
     65536, Expect::Key, "# region: exactly 65536 bytes"},
    // Both edges inside one chunk of each image.
    {"images and a database, header 777, 4 KiB region", {Kind::Png, Kind::Png, Kind::Sqlite}, 3, 30000, 777, 4096,
     Expect::Key, "# region: exactly 4096 bytes"},
    {"archives and a database, header 613, 64 KiB region", {Kind::Archive, Kind::Sqlite, Kind::Archive}, 3, 90000,
     613, 65536, Expect::Key, "# region: exactly 65536 bytes"},
    // Nothing but compressed bytes in the region: the local headers, which
    // the central directory describes, show the key.
    {"archives, header 100, 4 KiB region", {Kind::Archive}, 3, 30000, 100, 4096, Expect::Key,
     "# region: exactly 4096 bytes"},
    // Decrypting two-byte text with 0x20 at every other key byte turns
    // spaces into zeros, which reads as likelier; the images' checksums
    // tell the key used.
    {"two-byte text and images, header 301, region past their ends", {Kind::TwoByteText, Kind::Png}, 4, 40000, 301,
     kBeyondFiles, Expect::Key, "# region: at least"},
    // The region ends where the longest file does: the files cannot tell
    // it from a longer one.
    {"documents and images, region ending at the longest one's end", {Kind::Png, Kind::Sqlite}, 3, 30000, 776,
     32236, Expect::Key, "# region: at least"},
    // Text whose most frequent byte is the slash: a key XORed with 0x0F
    // reads the slashes as spaces, and every file decrypted whole is as
    // likely under it, so that only the plain bytes before the region can
    // tell the constant, and they tell it from the spaces' one as well.
    {"lists of file names, header 200, region past their ends", {Kind::NameList}, 3, 40000, 200, kBeyondFiles,
     Expect::KeyOrRefusal, ""},
    // Compressed bytes hold no zero runs: the key cannot be told.
    {"one zip document", {Kind::Zip}, 1, 3000, 0, 4096, Expect::Refusal, "the files do not determine one key"},
    // Only the header and compressed bytes are encrypted: the type's
    // signature alone cannot tell the key.
    {"ten zip documents, region ending in compressed bytes", {Kind::Zip}, 10, 3000, 0, 1000, Expect::Refusal,
     "the files do not determine one key"},
};

// Each case is a test of its own, so that they run side by side.
class RecoverCaseTest : public RecoverTest, public testing::WithParamInterface<std::size_t> {};

TEST_P(RecoverCaseTest, RecoversTheKeyUsedOrRefuses) {
  const std::size_t k = GetParam();
  const RecoverCase& c = kRecoverCases[k];
  const std::string key = RandomKeyHex(static_cast<unsigned>(k) + 2700);
  const std::string keyLine = "xor " + key + " vmq " + std::to_string(c.header) + " " + std::to_string(c.region);
  WriteBytes(keyList_, keyLine + " 0 16\n");
  std::vector<std::string> recover = {"recover"};
  std::vector<std::pair<fs::path, std::string>> originals;
  for (std::size_t i = 0; i < c.files; ++i) {
    const Document document =
        MakeDocument(c.kinds[i % c.kinds.size()], c.size + i * 1500, static_cast<unsigned>(k * 31 + i));
    const std::string name = "file" + std::to_string(i) + "." + document.extension;
    recover.push_back(Encrypt(0, name, document.bytes).string());
    originals.emplace_back(work_ / name, document.bytes);
  }
  const fs::path keyFile = tool_ / "decoder.keys";
  recover.insert(recover.end(), {"-o", keyFile.string()});
  const ProcessResult run = RunKeytool(recover);
  EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  if (c.expect == Expect::Refusal || (c.expect == Expect::KeyOrRefusal && run.exitCode == 1)) {
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("the files do not determine one key: "), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(keyFile));
  } else {
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The key and header used; the region as far as the files show it.
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')).rfind("xor " + key + " vmq " + std::to_string(c.header) +
                                                                     " ",
                                                                 0),
              0u)
        << run.output;
    ASSERT_TRUE(fs::exists(keyFile));
    fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
    const ProcessResult clean = Clean({"/s", "/b", work_.path().string()});
    EXPECT_EQ(clean.exitCode, 0) << clean.output;
    for (const auto& [path, plain] : originals) EXPECT_TRUE(SameBytes(ReadBytes(path), plain)) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecoverCaseTest, testing::Range<std::size_t>(0, std::size(kRecoverCases)),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           std::string name;
                           for (const char c : std::string(kRecoverCases[info.param].what)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             if (c == ' ' && !name.empty() && name.back() != '_') name += '_';
                           }
                           return name;
                         });

TEST_F(RecoverTest, FilesThatCannotConfirmAKeyAreRefused) {
  WriteBytes(keyList_, "xor " + RandomKeyHex(5) + " vmq 0 4096 0 16\n");
  const std::string plain = PlainContent(20000, 3);
  const fs::path text = Encrypt(0, "a.txt", plain);
  const fs::path other = Encrypt(0, "b.bin", plain);
  const fs::path keyFile = tool_ / "decoder.keys";
  struct Refusal {
    std::vector<std::string> arguments;
    const char* says;
  };
  const Refusal refusals[] = {
      {{"recover", text.string(), other.string(), "-o", keyFile.string()},
       "none of the files is of a type the cleaner's type check knows"},
      {{"recover", text.string(), (work_ / "plain.vmz").string(), "-o", keyFile.string()},
       "the files end in different extensions (.vmq, .vmz)"},
      {{"recover", text.string(), "-o", keyFile.string(), "--extension", "abc"}, "a.txt.vmq does not end in .abc"},
      {{"recover", (work_ / "missing.doc.vmq").string(), "-o", keyFile.string()}, "can't read"},
  };
  for (const Refusal& refusal : refusals) {
    const ProcessResult run = RunKeytool(refusal.arguments);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("vaultmoth-keytool: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(refusal.says), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(keyFile));
  }
}

TEST(KeytoolRecoverTest, BadArgumentsShowTheUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"recover"},                          // nothing
      {"recover", "a.doc.x"},               // no output
      {"recover", "-o", "k"},               // no file
      {"recover", "a.doc.x", "-o"},         // no value
      {"recover", "a.doc.x", "-o", "k", "--extension"},
  };
  for (const auto& arguments : cases) {
    const ProcessResult result = RunKeytool(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments.size();
    EXPECT_NE(result.output.find("vaultmoth-keytool recover <encrypted-file>... -o <key-file>"), std::string::npos);
  }
}

}  // namespace

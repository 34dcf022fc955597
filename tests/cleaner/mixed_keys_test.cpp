// A folder whose files were encrypted with different keys, cleaned with one
// of them: each file is judged on its own. Files that confirm the key say
// nothing about another file whose decrypted content contradicts its type.
#include <filesystem>
#include <map>

#include "support/cleaning_fixture.h"
#include "support/sample_documents.h"

namespace fs = std::filesystem;
using namespace test_keys;
using namespace std::string_literals;

namespace {

const std::map<int, std::string> kExtensions = {{kXorNoHeader, "xqz"}, {kAesNoHeader, "aesx"}};

struct TypedFile {
  std::string name;
  std::string content;
};

// A file of each type whose signature lies at a fixed place, then content
// as compressed data looks.
std::vector<TypedFile> SignedFiles(unsigned seed) {
  const std::vector<TypedFile> starts = {
      {"photo.png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s},
      {"scan.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF\0"s},
      {"logo.gif", "GIF89a\x40\0\x40\0"s},
      {"paper.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"},
      {"budget.xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0"s},
      {"letter.docx", "PK\x03\x04\x14\0\x06\0\x08\0"s},
      {"book.epub", "PK\x03\x04\x0A\0\0\0\0\0mimetype"s},
      {"logs.gz", "\x1F\x8B\x08\0\0\0\0\0\0\x03"s},
      {"backup.7z", "7z\xBC\xAF\x27\x1C\0\x04"s},
      {"clip.mp4", "\0\0\0\x20" "ftypisom\0\0\x02\0"s},
      {"voice.wav", "RIFF\x24\x10\0\0WAVEfmt "s},
      {"song.flac", "fLaC\0\0\0\x22"s},
      {"scan.tiff", "II*\0\x08\0\0\0"s},
  };
  std::vector<TypedFile> files;
  for (const TypedFile& start : starts) files.push_back({start.name, start.content + Compressed(5000, seed++)});
  return files;
}

// Text as users keep it: ASCII, UTF-8, UTF-16 of both byte orders with and
// without a mark, Windows-1252, numbers.
std::vector<TypedFile> TextFiles(unsigned seed) {
  std::string western;
  while (western.size() < 2000) western += Prose(80, seed++) + " caf\xE9 \x93" "d\xE9j\xE0 vu\x94\r\n";
  std::string numbers;
  for (int row = 0; numbers.size() < 2000; ++row) {
    numbers += std::to_string(row) + ",17.5,-3," + std::to_string(row * 7) + "\n";
  }
  return {
      {"notes.txt", Prose(3000, seed)},
      {"index.html", "<html><body>" + Utf8(CyrillicProse(1500, seed + 1)) + "</body></html>"},
      {"table.csv", numbers},
      {"readme.md", western},
      {"setup.ini", Utf16(U"\uFEFF[Section]\r\n" + CyrillicProse(900, seed + 2))},
      {"data.xml", Utf16(U"<?xml version=\"1.0\"?>\r\n<a>" + CyrillicProse(900, seed + 3) + U"</a>", true)},
      {"run.log", Utf16(U"started\r\n" + CyrillicProse(900, seed + 4))},
      {"list.tsv", Prose(200, seed + 5)},
      {"page.htm", Prose(2000, seed + 6)},
      {"state.json", "{\"items\": [" + numbers + "]}"},
  };
}

std::vector<TypedFile> Named(const std::string& prefix, std::vector<TypedFile> files) {
  for (TypedFile& file : files) file.name = prefix + file.name;
  return files;
}

class MixedKeysTest : public CleaningTest {
 protected:
  // `file` encrypted with key `key`, named as `cleaningKey` names its files:
  // what a folder shows when two keys encrypted its files.
  fs::path EncryptedWith(int key, int cleaningKey, const TypedFile& file) {
    const fs::path encrypted = Encrypt(key, file.name, file.content);
    const fs::path named = work_ / (file.name + "." + kExtensions.at(cleaningKey));
    fs::rename(encrypted, named);
    return named;
  }

  // Cleans a folder of `right` files under `cleaningKey` and `wrong` files
  // under `otherKey`: every right one is restored, every wrong one is left
  // as it was, and nothing is written for it.
  void ExpectEachFileJudgedOnItsOwn(int cleaningKey, int otherKey, const std::vector<TypedFile>& right,
                                    const std::vector<TypedFile>& wrong) {
    std::vector<fs::path> rightInputs;
    for (const TypedFile& file : right) rightInputs.push_back(EncryptedWith(cleaningKey, cleaningKey, file));
    std::vector<fs::path> wrongInputs;
    std::vector<std::string> wrongBytes;
    for (const TypedFile& file : wrong) {
      wrongInputs.push_back(EncryptedWith(otherKey, cleaningKey, file));
      wrongBytes.push_back(ReadBytes(wrongInputs.back()));
    }
    const ProcessResult run = Clean({"/s", "/k", std::to_string(cleaningKey), work_.path().string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (std::size_t i = 0; i < right.size(); ++i) {
      SCOPED_TRACE(rightInputs[i].filename().string());
      EXPECT_TRUE(SameBytes(ReadBytes(work_ / right[i].name), right[i].content));
      EXPECT_TRUE(LogHas("INFO: Cleaned [" + rightInputs[i].string() + "]"));
    }
    for (std::size_t i = 0; i < wrongInputs.size(); ++i) {
      SCOPED_TRACE(wrongInputs[i].filename().string());
      EXPECT_TRUE(LogHas("INFO: Not cleaned [" + wrongInputs[i].string() +
                         "], decrypted content does not match its type, wrong key?"));
      EXPECT_TRUE(SameBytes(ReadBytes(wrongInputs[i]), wrongBytes[i]));
      EXPECT_FALSE(fs::exists(wrongInputs[i].parent_path() / wrongInputs[i].stem()));
    }
    EXPECT_FALSE(LogHasPrefix("INFO: Decrypted content of"));
  }
};

// Met before the file that confirms the key, and after it.
TEST_F(MixedKeysTest, PngUnderAnotherKeyIsRefusedThoughAPngConfirmsTheKey) {
  const std::vector<TypedFile> png = {{"shot.png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s + Compressed(6000, 1)}};
  const std::vector<TypedFile> wrong = {Named("a-", png)[0], Named("c-", png)[0]};
  ExpectEachFileJudgedOnItsOwn(kXorNoHeader, kAesNoHeader, Named("b-", png), wrong);
}

TEST_F(MixedKeysTest, EachTypeWithASignatureRefusesTheOtherKeysFiles) {
  ExpectEachFileJudgedOnItsOwn(kAesNoHeader, kXorNoHeader, Named("a-", SignedFiles(10)), Named("b-", SignedFiles(40)));
}

// XOR-encrypted text cleaned with the AES key, AES-encrypted text with the
// XOR key; the right key's text of every encoding is still restored.
TEST_F(MixedKeysTest, TextUnderAnotherKeyIsRefusedBothWays) {
  for (const auto& [cleaningKey, otherKey] : {std::pair{kXorNoHeader, kAesNoHeader}, {kAesNoHeader, kXorNoHeader}}) {
    SCOPED_TRACE(cleaningKey);
    ExpectEachFileJudgedOnItsOwn(cleaningKey, otherKey, Named("a-", TextFiles(70)), Named("b-", TextFiles(90)));
    for (const auto& entry : fs::directory_iterator(work_.path())) fs::remove(entry.path());
  }
}

}  // namespace

// The type check: a decrypted file of a known type must start with that
// type's signature, or nothing is written.
#include <algorithm>
#include <filesystem>

#include "support/cleaning_fixture.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

inline constexpr int kTeaNoHeader = 4;   // tmq: header 0
inline constexpr int kAesNoHeader = 8;   // aesx: header 0
inline constexpr int kAes256Header7 = 11;  // zzv: header 7, inside an 8-byte signature

const std::string kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
const std::string kPdf("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
const std::string kOle("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12);
const std::string kZip("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);

std::string Typed(const std::string& start, unsigned seed) { return start + PlainContent(6000, seed); }

std::vector<std::string> FileNames(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class TypeCheckTest : public CleaningTest {
 protected:
  // Puts a key file with the one key of `keyLine` beside the cleaner, for "/b".
  void UseExternalKey(const std::string& keyLine) {
    WriteBytes(tool_ / "list.txt", keyLine + "\n");
    ProcessOptions keytool;
    keytool.executable = KeytoolExecutable();
    const ProcessResult made =
        RunProcess({"keyfile", (tool_ / "list.txt").string(), "0", (tool_ / "decoder.keys").string()}, keytool);
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
};

struct TypeCase {
  std::string name;
  std::string start;
  int key;
};

TEST_F(TypeCheckTest, RightKeyCleansEachType) {
  const std::vector<TypeCase> cases = {
      {"pic.png", kPng, kXorNoHeader},
      {"paper.pdf", kPdf, kTea64},           // header 3: the signature starts plain
      {"memo.doc", kOle, kAes256Header7},    // header 7: one signature byte encrypted
      {"pack.zip", kZip, kAesNoHeader},
      {"Sheet.XLSX", kZip, kTeaNoHeader},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const TypeCase& c = cases[k];
    SCOPED_TRACE(c.name);
    const std::string plain = Typed(c.start, static_cast<unsigned>(40 + k));
    const fs::path encrypted = Encrypt(c.key, c.name, plain);
    const ProcessResult run = Clean({"/s", "/k", std::to_string(c.key), encrypted.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(SameBytes(ReadBytes(work_ / c.name), plain));
    EXPECT_TRUE(LogHas("INFO: Cleaned [" + encrypted.string() + "]"));
  }
}

struct WrongKeyCase {
  const char* what;
  std::string name;
  std::string start;
  int key;
  std::string wrongKey;  // the same kind and layout, other key bytes
};

TEST_F(TypeCheckTest, WrongKeyOfTheSameKindRefusesAndTouchesNothing) {
  const std::vector<WrongKeyCase> cases = {
      {"xor", "pic.png", kPng, kXorNoHeader, "xor 00112233445566778899aabbccddeeff xqz 0 8192 0 16"},
      {"tea", "paper.pdf", kPdf, kTea64, "tea 00112233445566778899aabbccddeeff locked 3 2000000 64 8"},
      {"aes", "memo.doc", kOle, kAes256Header7,
       "aes256 00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff zzv 7 65536 0 16"},
      {"aes, zip", "pack.docx", kZip, kAesNoHeader, "aes128 00112233445566778899aabbccddeeff aesx 0 16384 0 16"},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const WrongKeyCase& c = cases[k];
    SCOPED_TRACE(c.what);
    const fs::path encrypted = Encrypt(c.key, c.name, Typed(c.start, static_cast<unsigned>(50 + k)));
    const std::string before = ReadBytes(encrypted);
    UseExternalKey(c.wrongKey);
    const ProcessResult run = Clean({"/b", encrypted.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LogHas("INFO: Not cleaned [" + encrypted.string() +
                       "], decrypted content does not match its type, wrong key?"))
        << run.output;
    EXPECT_TRUE(SameBytes(ReadBytes(encrypted), before));
    EXPECT_EQ(FileNames(work_.path()), (std::vector<std::string>{encrypted.filename().string()}));
    fs::remove(encrypted);
  }
}

struct PlainCase {
  std::string name;  // as the malware would have named it
  std::string start;
  int key;
};

TEST_F(TypeCheckTest, PlainFileUnderTheKeysExtensionRefuses) {
  const std::vector<PlainCase> cases = {
      {"SHOT.PNG.xqz", kPng, kXorNoHeader},  // the type is found in any case
      {"paper.pdf.aesx", kPdf, kAesNoHeader},
      {"memo.doc.zzv", kOle, kAes256Header7},
      {"pack.xlsx.locked", kZip, kTea64},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const PlainCase& c = cases[k];
    SCOPED_TRACE(c.name);
    const std::string plain = Typed(c.start, static_cast<unsigned>(60 + k));
    WriteBytes(work_ / c.name, plain);
    const ProcessResult run = Clean({"/s", "/k", std::to_string(c.key), (work_ / c.name).string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LogHas("INFO: Not cleaned [" + (work_ / c.name).string() + "], file is not encrypted"));
    EXPECT_EQ(ReadBytes(work_ / c.name), plain);
    EXPECT_EQ(FileNames(work_.path()), std::vector<std::string>{c.name});
    fs::remove(work_ / c.name);
  }
}

TEST_F(TypeCheckTest, ForcedRunWarnsAndCleansAnyway) {
  const fs::path wrongKey = Encrypt(kXorNoHeader, "pic.png", Typed(kPng, 70));
  const std::string plain = Typed(kPdf, 71);
  WriteBytes(work_ / "paper.pdf.xqz", plain);
  UseExternalKey("xor 00112233445566778899aabbccddeeff xqz 0 8192 0 16");
  const ProcessResult run = Clean({"/f", "/b", wrongKey.string(), (work_ / "paper.pdf.xqz").string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(LogHas("WARNING: Not cleaned [" + wrongKey.string() +
                     "], decrypted content does not match its type, wrong key?"));
  EXPECT_TRUE(LogHas("INFO: Cleaned [" + wrongKey.string() + "]"));
  EXPECT_TRUE(LogHas("WARNING: Not cleaned [" + (work_ / "paper.pdf.xqz").string() + "], file is not encrypted"));
  EXPECT_TRUE(LogHas("INFO: Cleaned [" + (work_ / "paper.pdf.xqz").string() + "]"));
  EXPECT_EQ(ReadBytes(work_ / "pic.png").size(), ReadBytes(wrongKey.string() + ".backup_by_ovex").size());
  EXPECT_EQ(ReadBytes(work_ / "paper.pdf.xqz.backup_by_ovex"), plain);
  EXPECT_TRUE(fs::exists(work_ / "paper.pdf"));
}

TEST_F(TypeCheckTest, WhatTheCheckCannotJudgeCleansAsBefore) {
  const std::vector<TypeCase> cases = {
      {"data.bin", "", kXorNoHeader},        // no type
      {"notes.doc", "", kAes128},            // header 100: the signature's place is never encrypted
      {"dot.png", "", kXorNoHeader},         // shorter than the signature
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const TypeCase& c = cases[k];
    SCOPED_TRACE(c.name);
    const std::string plain = PlainContent(k == 2 ? 5 : 6000, static_cast<unsigned>(80 + k), false);
    const fs::path encrypted = Encrypt(c.key, c.name, plain);
    const ProcessResult run = Clean({"/s", "/k", std::to_string(c.key), encrypted.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(SameBytes(ReadBytes(work_ / c.name), plain));
    EXPECT_TRUE(LogHas("INFO: Cleaned [" + encrypted.string() + "]"));
  }
}

}  // namespace

// The type check: a decrypted file of a known type must start with that
// type's signature, or nothing is written.
#include <algorithm>
#include <filesystem>

#include "support/cleaning_fixture.h"
#include "support/sample_documents.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

inline constexpr int kTeaNoHeader = 4;   // tmq: header 0
// One key of each cipher kind, each with no plain header, so every signature byte of a file passes
// through the cipher.
const int kEveryKind[] = {kXorNoHeader, kTeaNoHeader, kAesNoHeader};
// With an 8-byte signature such as the compound document's, the first 7 bytes stay plain and only
// the eighth is encrypted.
inline constexpr int kAes256Header7 = 11;  // zzv: header 7, inside an 8-byte signature

// Each start is a type's signature followed by a few more bytes of that format. All but the PDF
// start hold zero bytes, so they give their length explicitly.
const std::string kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
const std::string kPdf("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
const std::string kOle("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12);
const std::string kZip("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
const std::string kSqlite("SQLite format 3\0\x10\x00\x01\x01", 20);

// Appends 6000 bytes of generated content after the start; each test passes distinct seeds to its
// cases so no two files share content.
std::string Typed(const std::string& start, unsigned seed) { return start + PlainContent(6000, seed); }

// Sorted so the comparison does not depend on the order in which the directory lists entries; used
// to prove that no output or backup file appeared.
std::vector<std::string> FileNames(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class TypeCheckTest : public CleaningTest {
 protected:
  // Removes each top-level entry with fs::remove, which throws on a non-empty directory, so it
  // suits only the flat directories these tests leave. Each loop calls it so the next key's run
  // walks only its own files.
  void EmptyWorkDirectory() {
    for (const auto& entry : fs::directory_iterator(work_.path())) fs::remove(entry.path());
  }

  // Puts a key file with the one key of `keyLine` beside the cleaner, for "/b".
  void UseExternalKey(const std::string& keyLine) {
    WriteBytes(tool_ / "list.txt", keyLine + "\n");
    ProcessOptions keytool;
    keytool.executable = KeytoolExecutable();
    const ProcessResult made =
        RunProcess({"keyfile", (tool_ / "list.txt").string(), "0", (tool_ / "decoder.keys").string()}, keytool);
    // A fatal assertion here returns only from this helper, so the calling test goes on and fails
    // later on the cleaner's log instead.
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
};

struct TypeCase {
  std::string name;
  std::string start;
  int key;
};

// Covers signatures that are wholly encrypted, signatures partly left plain by a header of 3 or 7
// bytes, and an upper-case extension; each file is cleaned back to its original name.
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
    // Passing the encrypted file itself, not the directory, limits the run to that one file.
    const ProcessResult run = Clean({"/s", "/k", std::to_string(c.key), encrypted.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The output is found under the name before encryption, while the log names the encrypted path
    // that Encrypt returned.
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

// A wrong key of the same kind must leave the encrypted file byte for byte as it was and create no
// output or backup beside it.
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
    // The directory must hold only the encrypted file: no output under the original name and no
    // backup.
    EXPECT_EQ(FileNames(work_.path()), (std::vector<std::string>{encrypted.filename().string()}));
    // Removed so the next case starts in an empty work directory.
    fs::remove(encrypted);
  }
}

struct PlainCase {
  std::string name;  // as the malware would have named it
  std::string start;
  int key;
  std::string content = {};  // instead of the start and random bytes
};

// Here the bytes the key would decrypt already carry their type's signature, so the check reports
// the file as possibly not encrypted, which is a different message from a wrong key's.
TEST_F(TypeCheckTest, PlainFileUnderTheKeysExtensionRefuses) {
  const std::vector<PlainCase> cases = {
      {"SHOT.PNG.xqz", kPng, kXorNoHeader},  // the type is found in any case
      {"paper.pdf.aesx", kPdf, kAesNoHeader},
      {"memo.doc.zzv", kOle, kAes256Header7},
      {"pack.xlsx.locked", kZip, kTea64},
      {"notes.txt.aesx", "", kAesNoHeader, Prose(3000, 64)},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const PlainCase& c = cases[k];
    SCOPED_TRACE(c.name);
    // An empty content selects the signature start plus generated bytes; the text file supplies
    // its own prose.
    const std::string plain = c.content.empty() ? Typed(c.start, static_cast<unsigned>(60 + k)) : c.content;
    WriteBytes(work_ / c.name, plain);
    const ProcessResult run = Clean({"/s", "/k", std::to_string(c.key), (work_ / c.name).string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(
        LogHas("INFO: Not cleaned [" + (work_ / c.name).string() + "], wrong key, or the file is not encrypted"));
    EXPECT_EQ(ReadBytes(work_ / c.name), plain);
    EXPECT_EQ(FileNames(work_.path()), std::vector<std::string>{c.name});
    fs::remove(work_ / c.name);
  }
}

// The key that encrypted a file may have left its signature plain in its
// header; a wrong key with a shorter header decrypts those bytes, and the
// input then carries the signature as a file never encrypted does. Nothing
// tells the two apart.
TEST_F(TypeCheckTest, SignatureLeftPlainByTheRealKeysHeaderIsAWrongKeyOrNoEncryption) {
  // The real keys leave the first 7 and first 100 bytes plain, so the input the wrong keys decrypt
  // already starts with the PDF and SQLite signatures. The run cannot tell that from a file never
  // encrypted.
  const std::vector<WrongKeyCase> cases = {
      {"pdf, header 7", "paper.pdf", kPdf, kAes256Header7,
       "aes256 00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff zzv 0 65536 0 16"},
      {"sqlite, header 100", "store.sqlite", kSqlite, kAes128,
       "aes128 00112233445566778899aabbccddeeff kx9 0 1000000 0 16"},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const WrongKeyCase& c = cases[k];
    SCOPED_TRACE(c.what);
    const fs::path encrypted = Encrypt(c.key, c.name, Typed(c.start, static_cast<unsigned>(65 + k)));
    const std::string before = ReadBytes(encrypted);
    UseExternalKey(c.wrongKey);
    const ProcessResult run = Clean({"/s", "/b", encrypted.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LogHas("INFO: Not cleaned [" + encrypted.string() + "], wrong key, or the file is not encrypted"))
        << run.output;
    EXPECT_TRUE(SameBytes(ReadBytes(encrypted), before));
    EXPECT_EQ(FileNames(work_.path()), (std::vector<std::string>{encrypted.filename().string()}));
    fs::remove(encrypted);
  }
}

// One file is truly encrypted but cleaned with a wrong key, and the other is a plain PDF under the
// key's extension. Each gets one warning worded for its case, is cleaned, and keeps a backup.
TEST_F(TypeCheckTest, ForcedRunWarnsOnceAndCleansAnyway) {
  const fs::path wrongKey = Encrypt(kXorNoHeader, "pic.png", Typed(kPng, 70));
  const std::string plain = Typed(kPdf, 71);
  WriteBytes(work_ / "paper.pdf.xqz", plain);
  UseExternalKey("xor 00112233445566778899aabbccddeeff xqz 0 8192 0 16");
  // Both files are named on the command line; /f makes the type check only warn instead of
  // refusing.
  const ProcessResult run = Clean({"/f", "/b", wrongKey.string(), (work_ / "paper.pdf.xqz").string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(LogHas("WARNING: Decrypted content of [" + wrongKey.string() +
                     "] does not match its type (wrong key?), cleaned because the run is forced"));
  EXPECT_TRUE(LogHas("INFO: Cleaned [" + wrongKey.string() + "]"));
  EXPECT_TRUE(LogHas("WARNING: Decrypted content of [" + (work_ / "paper.pdf.xqz").string() +
                     "] does not match its type (wrong key, or the file is not encrypted), cleaned because the run is "
                     "forced"));
  EXPECT_TRUE(LogHas("INFO: Cleaned [" + (work_ / "paper.pdf.xqz").string() + "]"));
  EXPECT_FALSE(LogHasPrefix("INFO: Not cleaned ["));
  EXPECT_FALSE(LogHasPrefix("WARNING: Not cleaned ["));
  // The wrong key's output is not the original content, so only its length is checked against the
  // backup's.
  EXPECT_EQ(ReadBytes(work_ / "pic.png").size(), ReadBytes(wrongKey.string() + ".backup_by_ovex").size());
  // The backup of the plain file keeps its bytes unchanged, and an output under the name without
  // the key's extension exists as well.
  EXPECT_EQ(ReadBytes(work_ / "paper.pdf.xqz.backup_by_ovex"), plain);
  EXPECT_TRUE(fs::exists(work_ / "paper.pdf"));
}

// Contents the check has no signature to test against are cleaned without a verdict. The cases are
// no type for .bin, a signature place inside the plain 100-byte header, and a 5-byte file shorter
// than the PNG signature.
TEST_F(TypeCheckTest, WhatTheCheckCannotJudgeCleansAsBefore) {
  const std::vector<TypeCase> cases = {
      {"data.bin", "", kXorNoHeader},        // no type
      {"notes.doc", "", kAes128},            // header 100: the signature's place is never encrypted
      {"dot.png", "", kXorNoHeader},         // shorter than the signature
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const TypeCase& c = cases[k];
    SCOPED_TRACE(c.name);
    // The third argument false gives random content, which fits no type, so a clean pass shows the
    // check did not judge it; the third case is 5 bytes long.
    const std::string plain = PlainContent(k == 2 ? 5 : 6000, static_cast<unsigned>(80 + k), false);
    const fs::path encrypted = Encrypt(c.key, c.name, plain);
    const ProcessResult run = Clean({"/s", "/k", std::to_string(c.key), encrypted.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(SameBytes(ReadBytes(work_ / c.name), plain));
    EXPECT_TRUE(LogHas("INFO: Cleaned [" + encrypted.string() + "]"));
  }
}

struct SampleFile {
  std::string name;
  std::string content;
  int seed = -1;  // what the encrypting system's code page made of the first letter
};

// Files that lack their name's signature yet are what users really keep.
std::vector<SampleFile> OddButLegitimateFiles() {
  using namespace std::string_literals;
  // A RIFF WAVE container with its format and data chunks, saved under an .mp3 name, so the file
  // opens with RIFF instead of what the name's type would start with.
  const std::string riffMp3 = "RIFF\x00\x10\x00\x00WAVEfmt \x1E\x00\x00\x00\x55\x00\x02\x00\x44\xAC\x00\x00"s +
                              Compressed(18, 1) + "data\x00\x0F\x00\x00\xFF\xFB\x90\x64"s + Compressed(2500, 2);
  // Each content is another format than its extension names, plain or UTF-16 text, or puts zero
  // padding, mail headers or a wrapper before its signature; every one must be cleaned.
  return {
      {"rtf_memo.doc", "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Calibri;}}\r\n\\pard " + Prose(3000, 3) + "\\par\r\n}"},
      {"web_page.xls", "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\">\r\n<head><meta charset=\"utf-8\">"
                       "</head>\r\n<body><table><tr><td>" + Prose(2000, 4) + "</td></tr></table></body></html>\r\n"},
      {"xml_report.doc", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<?mso-application "
                         "progid=\"Word.Document\"?>\r\n<w:wordDocument>" + Prose(5000, 5) + "</w:wordDocument>"},
      {"locked.xlsx", CompoundDocument(6)},  // a password turns a workbook into a compound document
      {"photo.jpg", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x02\x80\0\0\x01\xE0\x08\x02\0\0\0"s + Compressed(3000, 7)},
      {"banner.gif", "RIFF\x2C\x0C\x00\x00WEBPVP8 \x20\x0C\x00\x00"s + Compressed(3100, 8)},
      {"wrapped.mp3", riffMp3},
      {"padded.mp3", std::string(600, '\0') + "\xFF\xFB\x90\x64"s + Compressed(2000, 9)},
      {"empty.zip", "PK\x05\x06"s + std::string(18, '\0')},
      {"mailed.pdf", "From: ann@example.org\r\nSubject: scan\r\nContent-Type: application/pdf\r\n\r\n" + PdfDocument(10)},
      {"word2.doc", "\xDB\xA5\x2D\x00\x00\x00\x09\x04\x00\x00\x00\x00"s + std::string(116, '\0') + Prose(2000, 11)},
      {"biff4.xls", "\x09\x04\x06\x00\x00\x00\x10\x00\x00\x00\x0C\x00\x02\x00\x64\x00"s + Compressed(1500, 12)},
      {"berkeley.db", std::string(12, '\0') + "\x62\x31\x05\x00\x09\x00\x00\x00\x00\x10\x00\x00"s +
                          std::string(1000, '\0') + Compressed(2000, 13)},
      {"plain_text.docx", Prose(4500, 14)},
      {"plain_text.pdf", Prose(700, 15)},
      {"utf16_no_mark.doc", Utf16(U"Quarterly report\r\n" + std::u32string(U"sales and budget ") + U"\u00E9t\u00E9 " +
                                  CyrillicProse(900, 16))},
      {"utf16_be_mark.xls", Utf16(U"\uFEFF" + CyrillicProse(1500, 17), true)},
      {"cyrillic.docx", Utf8(CyrillicProse(2500, 18))},
  };
}

// Every kind of key must clean all of these files; EmptyWorkDirectory between kinds keeps each run
// to its own key's files.
TEST_F(TypeCheckTest, OddButLegitimateFilesAreCleanedWithEveryKindOfKey) {
  const std::vector<SampleFile> files = OddButLegitimateFiles();
  for (const int key : kEveryKind) {
    SCOPED_TRACE(key);
    std::vector<fs::path> encrypted;
    for (const SampleFile& file : files) encrypted.push_back(Encrypt(key, file.name, file.content));
    const ProcessResult run = Clean({"/s", "/k", std::to_string(key), work_.path().string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (std::size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i].name);
      EXPECT_TRUE(SameBytes(ReadBytes(work_ / files[i].name), files[i].content));
      EXPECT_TRUE(LogHas("INFO: Cleaned [" + encrypted[i].string() + "]"));
    }
    EmptyWorkDirectory();
  }
}

struct WrongKind {
  const char* what;
  int key;
  std::string wrongKey;  // the same kind and layout, other key bytes
};

// Real documents of each signed type, encrypted with one key and cleaned with another key of the
// same kind, must all be refused and left as they were.
TEST_F(TypeCheckTest, WrongKeysOfEveryKindOnRealDocumentsWriteNothing) {
  const std::vector<SampleFile> documents = {
      {"letter.doc", CompoundDocument(21)},  {"budget.xls", CompoundDocument(22)},
      {"contract.docx", ZipDocument(23)},    {"figures.xlsx", ZipDocument(24)},
      {"manual.pdf", PdfDocument(25)},       {"contacts.sqlite", SqliteDatabase(26)},
      // A name outside ASCII makes a TEA key try all variants: none may pass.
      {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0.doc", CompoundDocument(27), 0xA8},
  };
  const std::vector<WrongKind> kinds = {
      {"xor", kXorNoHeader, "xor 00112233445566778899aabbccddeeff xqz 0 8192 0 16"},
      {"tea", kTeaNoHeader, "tea 00112233445566778899aabbccddeeff tmq 0 4096 32 8"},
      {"aes", kAesNoHeader, "aes128 00112233445566778899aabbccddeeff aesx 0 16384 0 16"},
  };
  for (const WrongKind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    std::vector<std::string> names;
    std::vector<std::string> before;
    for (const SampleFile& document : documents) {
      // The seed gives the non-ASCII name's first-letter byte; the other documents pass the
      // default.
      const fs::path encrypted = Encrypt(kind.key, document.name, document.content, document.seed);
      names.push_back(encrypted.filename().string());
      before.push_back(ReadBytes(encrypted));
    }
    UseExternalKey(kind.wrongKey);
    const ProcessResult run = Clean({"/s", "/b", work_.path().string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (std::size_t i = 0; i < documents.size(); ++i) {
      SCOPED_TRACE(documents[i].name);
      EXPECT_TRUE(LogHas("INFO: Not cleaned [" + (work_ / names[i]).string() +
                         "], decrypted content does not match its type, wrong key?"));
      EXPECT_TRUE(SameBytes(ReadBytes(work_ / names[i]), before[i]));
    }
    // Sorted to match FileNames, proving the run added no output or backup file.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(FileNames(work_.path()), names);
    // No TEA variant tried for the non-ASCII name may be reported as used.
    EXPECT_FALSE(LogHasPrefix("INFO: Key variant"));
    EmptyWorkDirectory();
  }
}

// These names start with a letter outside ASCII and are encrypted with the byte that a Western
// best fit or a Cyrillic code page made of that letter. Each must be cleaned with that byte as the
// key variant, and the log must say so.
TEST_F(TypeCheckTest, TeaVariantOfAnotherCodePageIsFound) {
  const std::vector<SampleFile> files = {
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA.docx", ZipDocument(31), 'L'},  // Western system: best fit of the letter
      {"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.xls", CompoundDocument(32), 0xCE},  // Cyrillic code page
  };
  std::vector<fs::path> encrypted;
  for (const SampleFile& file : files) encrypted.push_back(Encrypt(kTeaNoHeader, file.name, file.content, file.seed));
  const ProcessResult run = Clean({"/s", "/k", std::to_string(kTeaNoHeader), work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The trace shows the variant byte, the number that the log line names.
    SCOPED_TRACE(files[i].seed);
    EXPECT_TRUE(SameBytes(ReadBytes(work_ / files[i].name), files[i].content));
    EXPECT_TRUE(LogHas("INFO: Key variant " + std::to_string(files[i].seed) + " used for [" + encrypted[i].string() +
                       "], the variant of its name's first letter does not fit"));
    EXPECT_TRUE(LogHas("INFO: Cleaned [" + encrypted[i].string() + "]"));
  }
}

}  // namespace

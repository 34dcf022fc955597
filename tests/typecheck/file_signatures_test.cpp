/*
 * Tests the extension-to-signature lookup and the byte match behind it. Each listed type must
 * accept a real file's first bytes and refuse them once one byte is flipped. Size fields inside a
 * signature match any value, and the extension is matched without regard to case. Unknown
 * extensions get no signature, and input shorter than the pattern never matches. Every check goes
 * through `Carries`, which looks the signature up and then matches the bytes against it.
 */
#include "typecheck/file_signatures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A missing signature fails the test here and also makes the result false, so a caller's
// EXPECT_TRUE fails as well.
bool Carries(const std::wstring& extension, const std::string& bytes) {
  const FileSignature* signature = SignatureForExtension(extension);
  EXPECT_NE(signature, nullptr) << "no signature for the extension";
  return signature != nullptr &&
         CarriesSignature(*signature, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

struct SignatureCase {
  const wchar_t* extension;
  std::string start;  // a real file's first bytes
  // The index the test breaks; where a size field comes first it points past it, e.g. 9 for webp
  // lands in the form name after the four size bytes at 4 to 7.
  std::size_t signatureByte = 1;  // one that only the signature fixes
};

TEST(FileSignaturesTest, EachTypeKnowsItsRealStartAndRefusesOneWrongByte) {
  using namespace std::string_literals;
  const std::string ole = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s;
  const std::string zip = "PK\x03\x04\x14\x00"s;
  const SignatureCase cases[] = {
      {L"doc", ole},  {L"xls", ole},  {L"ppt", ole},  {L"docx", zip},  {L"xlsx", zip}, {L"pptx", zip},
      {L"odt", zip},  {L"ods", zip},  {L"odp", zip},  {L"zip", zip},   {L"jar", zip},
      {L"pdf", "%PDF-1.7\n"},         {L"rtf", "{\\rtf1\\ansi"},        {L"png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s},
      {L"jpg", "\xFF\xD8\xFF\xE0"s},  {L"jpeg", "\xFF\xD8\xFF\xDB"s},  {L"gif", "GIF87a\x01"s},
      {L"gif", "GIF89a\x01"s},        {L"mp3", "ID3\x04"s},             {L"mp3", "\xFF\xFB\x90\x64"s},
      {L"sqlite", "SQLite format 3\0\x10"s},                            {L"db", "SQLite format 3\0"s},
      {L"db", ole},
      {L"odg", zip},  {L"epub", zip}, {L"apk", zip},
      {L"gz", "\x1F\x8B\x08\0"s},   {L"tgz", "\x1F\x8B\x08\x08"s},   {L"xz", "\xFD" "7zXZ\0\0\x04"s},
      {L"bz2", "BZh91AY&SY"s},        {L"bz2", "BZh1"s, 3},               {L"7z", "7z\xBC\xAF\x27\x1C\0\x04"s},
      {L"rar", "Rar!\x1A\x07\0"s},    {L"rar", "Rar!\x1A\x07\x01\0"s},
      {L"bmp", "BM\x36\x10\0\0\0\0"s}, {L"tif", "II*\0\x08\0\0\0"s},      {L"tiff", "MM\0*\0\0\0\x08"s},
      {L"tiff", "II+\0\x08\0\0\0"s},  {L"psd", "8BPS\0\x01"s},
      {L"webp", "RIFF\x24\x10\0\0WEBPVP8 "s, 9},                       {L"wav", "RIFF\x24\x10\0\0WAVEfmt "s},
      {L"wav", "RF64\xFF\xFF\xFF\xFFWAVEds64"s, 10},                  {L"avi", "RIFF\x24\x10\0\0AVI LIST"s, 11},
      {L"flac", "fLaC\0\0\0\x22"s},   {L"flac", "ID3\x04\0"s},           {L"ogg", "OggS\0\x02"s},
      {L"opus", "OggS\0\x02"s},        {L"oga", "OggS\0\x02"s},          {L"ogv", "OggS\0\x02"s},
      {L"mp4", "\0\0\0\x20" "ftypisom"s, 5},                           {L"m4a", "\0\0\0\x1C" "ftypM4A "s, 6},
      {L"m4v", "\0\0\0\x1C" "ftypM4V "s, 7},                           {L"3gp", "\0\0\0\x14" "ftyp3gp4"s, 4},
      {L"mov", "\0\0\0\x14" "ftypqt  "s, 5},                           {L"mov", "\0\0\x12\x34moov"s, 6},
      {L"mov", "\0\0\0\x08wide"s, 7},                                 {L"mkv", "\x1A\x45\xDF\xA3\x01"s},
      {L"webm", "\x1A\x45\xDF\xA3\x9F"s},
  };
  for (const SignatureCase& c : cases) {
    // The trace shows the extension and at most the first 8 bytes, so a failure names its case.
    SCOPED_TRACE(testing::Message() << c.extension << " " << c.start.substr(0, 8));
    EXPECT_TRUE(Carries(c.extension, c.start));
    std::string broken = c.start;
    // XOR with 0x40 always changes the byte, e.g. index 1 of the zip start, 'K' (0x4B), becomes
    // 0x0B.
    broken[c.signatureByte] = static_cast<char>(broken[c.signatureByte] ^ 0x40);
    EXPECT_FALSE(Carries(c.extension, broken));
  }
}

// A RIFF file's size, and the box size before a movie's first box name, may
// be anything.
TEST(FileSignaturesTest, SizeFieldsAreNoPartOfTheSignature) {
  using namespace std::string_literals;
  // Bytes 4 to 7 of a RIFF start and bytes 0 to 3 of a movie start are the size fields that must
  // match anything.
  EXPECT_TRUE(Carries(L"wav", "RIFF\xFF\xFF\xFF\x7FWAVE"s));
  EXPECT_TRUE(Carries(L"webp", "RIFF\0\0\0\0WEBP"s));
  EXPECT_TRUE(Carries(L"mp4", "\xFF\xFF\xFF\xFF" "ftyp"s));
  // The form name after the RIFF size must be the type's own.
  EXPECT_FALSE(Carries(L"wav", "RIFF\x24\x10\0\0AVI "s));
  // The box name must sit at offset 4; at offset 0 it does not match.
  EXPECT_FALSE(Carries(L"mp4", "ftyp\0\0\0\x20"s));
}

TEST(FileSignaturesTest, ExtensionIsComparedWithoutCase) {
  // Equal pointers show that any case of an extension gives the very same entry.
  EXPECT_EQ(SignatureForExtension(L"PNG"), SignatureForExtension(L"png"));
  EXPECT_EQ(SignatureForExtension(L"Docx"), SignatureForExtension(L"docx"));
  EXPECT_NE(SignatureForExtension(L"DOC"), nullptr);
}

TEST(FileSignaturesTest, UnknownTypesHaveNoSignature) {
  // A prefix of a known extension, a near name, and a known name followed by another extension all
  // get no signature.
  for (const wchar_t* extension : {L"", L"txt", L"bin", L"do", L"docm", L"png.bak"}) {
    EXPECT_EQ(SignatureForExtension(extension), nullptr) << std::wstring(extension).size();
  }
}

TEST(FileSignaturesTest, BytesShorterThanThePatternDoNotCarryIt) {
  EXPECT_FALSE(Carries(L"pdf", "%PDF"));
  // Built from a C string, this stops at the literal's zero byte, giving 15 bytes against a
  // 16-byte pattern.
  EXPECT_FALSE(Carries(L"sqlite", std::string("SQLite format 3")));  // the final zero byte is part of it
  EXPECT_EQ(SignatureForExtension(L"sqlite")->Length(), 16u);
  EXPECT_EQ(SignatureForExtension(L"gif")->Length(), 6u);
  // The explicit length 7 keeps the leading zero bytes, one short of the 8-byte mark.
  EXPECT_FALSE(Carries(L"mp4", std::string("\0\0\0\x20" "fty", 7)));  // the mark ends at byte 8
  EXPECT_EQ(SignatureForExtension(L"mp4")->Length(), 8u);
  EXPECT_EQ(SignatureForExtension(L"wav")->Length(), 12u);
}

// All 8 bits of the first byte and the top 3 of the second must be set: 0xD0 clears bit 5 of the
// second, 0xFE clears the lowest bit of the first.
TEST(FileSignaturesTest, FrameSyncNeedsElevenBitsSet) {
  EXPECT_TRUE(Carries(L"mp3", "\xFF\xE0"));
  EXPECT_FALSE(Carries(L"mp3", "\xFF\xD0"));
  EXPECT_FALSE(Carries(L"mp3", "\xFE\xF0"));
}

}  // namespace

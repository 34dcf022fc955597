#include "typecheck/file_signatures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool Carries(const std::wstring& extension, const std::string& bytes) {
  const FileSignature* signature = SignatureForExtension(extension);
  EXPECT_NE(signature, nullptr) << "no signature for the extension";
  return signature != nullptr &&
         CarriesSignature(*signature, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

struct SignatureCase {
  const wchar_t* extension;
  std::string start;  // a real file's first bytes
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
  };
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(std::string(c.start.begin(), c.start.begin() + 3));
    EXPECT_TRUE(Carries(c.extension, c.start));
    std::string broken = c.start;
    broken[1] = static_cast<char>(broken[1] ^ 0x40);
    EXPECT_FALSE(Carries(c.extension, broken));
  }
}

TEST(FileSignaturesTest, ExtensionIsComparedWithoutCase) {
  EXPECT_EQ(SignatureForExtension(L"PNG"), SignatureForExtension(L"png"));
  EXPECT_EQ(SignatureForExtension(L"Docx"), SignatureForExtension(L"docx"));
  EXPECT_NE(SignatureForExtension(L"DOC"), nullptr);
}

TEST(FileSignaturesTest, UnknownTypesHaveNoSignature) {
  for (const wchar_t* extension : {L"", L"txt", L"bin", L"do", L"docm", L"png.bak"}) {
    EXPECT_EQ(SignatureForExtension(extension), nullptr) << std::wstring(extension).size();
  }
}

TEST(FileSignaturesTest, BytesShorterThanThePatternDoNotCarryIt) {
  EXPECT_FALSE(Carries(L"pdf", "%PDF"));
  EXPECT_FALSE(Carries(L"sqlite", std::string("SQLite format 3")));  // the final zero byte is part of it
  EXPECT_EQ(SignatureForExtension(L"sqlite")->Length(), 16u);
  EXPECT_EQ(SignatureForExtension(L"gif")->Length(), 6u);
}

TEST(FileSignaturesTest, FrameSyncNeedsElevenBitsSet) {
  EXPECT_TRUE(Carries(L"mp3", "\xFF\xE0"));
  EXPECT_FALSE(Carries(L"mp3", "\xFF\xD0"));
  EXPECT_FALSE(Carries(L"mp3", "\xFE\xF0"));
}

}  // namespace

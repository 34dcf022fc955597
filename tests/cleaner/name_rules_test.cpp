#include "cleaner/name_rules.h"

#include <gtest/gtest.h>

#include "platform/text.h"

TEST(NameRulesTest, OutputNameOnlyForTheKeysExtensionWithANameLeft) {
  struct Case {
    const wchar_t* path;
    const wchar_t* output;
  } cases[] = {
      {L"/d/report.doc.xyz", L"/d/report.doc"},
      {L"/d/REPORT.DOC.XYZ", L"/d/REPORT.DOC"},
      {L"/d/a.doc", L""},        // not the key's extension: never cut "a" out of it
      {L"/d/.xyz", L""},         // nothing of the name would be left
      {L"xyz", L""},             // no longer than the key name + 1
      {L".xyz", L""},
      {L"/d.xyz/readme", L""},   // a dot in a directory is not the extension
      {L"b.xyz", L"b"},
  };
  for (const Case& c : cases) EXPECT_EQ(OutputNameFor(c.path, L"xyz"), c.output) << platform::ToNative(c.path);
}

TEST(NameRulesTest, ExtensionIsLoweredTextAfterTheLastDot) {
  EXPECT_EQ(LoweredExtension(L"/d/Report.DoC.XyZ"), L"xyz");
  EXPECT_EQ(LoweredExtension(L"README"), L"");
  EXPECT_EQ(LoweredExtension(L"name."), L"");
  EXPECT_EQ(BackupNameFor(L"/d/a.xyz"), L"/d/a.xyz.backup_by_ovex");
}

TEST(NameRulesTest, VariantSeedIsTheFirstNameCharacterInTheAnsiCodePage) {
  struct Case {
    std::wstring path;
    unsigned seed;
  } cases[] = {
      {L"/d/report.doc.xyz", 'r'},
      {L"/d/\u00E9t\u00E9.doc.xyz", 0xE9},
      {L"/d/\u20ACuro.xyz", 0x80},
      {L"/d/\u4E2D.xyz", '?'},              // no single-byte form
      {L"/a\\b/c.xyz", 'c'},                 // a backslash is a name character here
      {L"/x\\y.xyz", 'x'},
      {platform::FromNative("/d/\xFFname.xyz"), 0xFF},  // raw byte kept
  };
  for (const Case& c : cases) EXPECT_EQ(VariantSeed(c.path), c.seed) << platform::ToNative(c.path);
}

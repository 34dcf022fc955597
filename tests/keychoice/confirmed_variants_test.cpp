// Which confirmed TEA variants a file's name lets it take.
#include "keychoice/confirmed_variants.h"

#include <gtest/gtest.h>

#include "crypto/key_bytes.h"
#include "platform/text.h"

namespace {

std::wstring InFolder(const std::string& name) { return platform::FromNative("/d/" + name); }

const std::string kCyrillicO = "\xD0\x9E";  // "О"
const std::string kUmlautO = "\xC3\x96";    // "Ö"
const std::string kStrokedL = "\xC5\x81";   // "Ł"

TEST(ConfirmedVariantsTest, ANameTakesTheVariantsItsFirstLetterAllows) {
  const KeyRecord tea = MakeKey(Tea, Bytes(16, 1));
  const KeyRecord otherTea = MakeKey(Tea, Bytes(16, 2));
  const KeyRecord xorKey = MakeKey(Xor, Bytes(16, 3));
  const KeyRecord unconfirmedXor = MakeKey(Xor, Bytes(16, 4));
  ConfirmedVariants confirmed;
  confirmed.Add(tea, 0xCE, InFolder(kCyrillicO + "tchet.xls"));
  confirmed.Add(tea, 0xD6, InFolder(kUmlautO + "lbild.xls"));
  confirmed.Add(tea, 'O', InFolder(kUmlautO + "stlich.doc"));
  confirmed.Add(tea, 'a', InFolder("annual.xls"));
  confirmed.Add(tea, 'L', InFolder(kStrokedL + "odz.docx"));  // a Western system's best fit
  confirmed.Add(otherTea, 'r', InFolder("report.doc"));
  confirmed.Add(xorKey, -1, InFolder("x.doc"));

  struct AllowedCase {
    const KeyRecord& key;
    std::string name;
    std::vector<std::int32_t> allowed;
  };
  const AllowedCase cases[] = {
      {tea, kCyrillicO + "tchet backup.zip", {0xCE}},
      {tea, kUmlautO + "l backup.zip", {'O', 0xD6}},
      {tea, "\xD0\xBE" "tchet.zip", {}},  // lower-case "о": another letter
      {tea, kStrokedL + "azienki.zip", {'L'}},
      {tea, "archive.zip", {'a'}},
      {tea, "Lato.zip", {'L'}},  // confirmed through another letter, but the same byte
      {tea, "report.zip", {}},   // only another key was confirmed at "r"
      {otherTea, "report.zip", {'r'}},
      {xorKey, "any.zip", {-1}},
      {unconfirmedXor, "any.zip", {}},
  };
  for (const AllowedCase& c : cases) {
    EXPECT_EQ(confirmed.AllowedFor(c.key, InFolder(c.name)), c.allowed) << c.name;
  }
}

}  // namespace

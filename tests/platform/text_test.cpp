/*
 * Tests the text conversions between native byte strings and wide strings. FromNative decodes
 * valid UTF-8 into one wchar_t per code point and turns each byte it cannot decode into an escape
 * unit that IsEscapedByte recognizes. ToNative must give back the exact original bytes for every
 * listed case, malformed input included. FromAnsi and ToAnsiByte are checked against Windows-1252.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct RoundTripCase {
  const char* name;
  std::string bytes;
};
// Makes gtest print only the case name, not the raw and possibly invalid bytes, when a case fails.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class LosslessRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(LosslessRoundTrip, BytesComeBackUnchanged) {
  const std::string& bytes = GetParam().bytes;
  EXPECT_EQ(platform::ToNative(platform::FromNative(bytes)), bytes);
}

// The lambda names each instance after its case, so every name must be unique and a valid
// identifier. The cases cover overlong forms, encoded surrogates and truncated sequences.
INSTANTIATE_TEST_SUITE_P(
    Names, LosslessRoundTrip,
    testing::Values(RoundTripCase{"Empty", ""}, RoundTripCase{"Ascii", "report.doc.xyz"},
                    RoundTripCase{"MultiByte", "r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
                    RoundTripCase{"InvalidBytes", "a\x80z\xFF"},
                    RoundTripCase{"TruncatedSequences", std::string("\xE2\x82") + "x" + "\xF0\x9F\x98"},
                    RoundTripCase{"Overlong", "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF"},
                    RoundTripCase{"EncodedSurrogate", "\xED\xA0\x80\xED\xBF\xBF"},
                    RoundTripCase{"BeyondUnicode", "\xF4\x90\x80\x80"},
                    RoundTripCase{"LooksLikeEscapeUnit", "\xED\xB2\x80"},
                    RoundTripCase{"Mix", "dir/\xC3\xA9\x80\xE2\x82\xAC\xFF\xC3"}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

TEST(FromNative, ValidUtf8DecodesToCodePoints) {
  // Expects 0x1F600 as a single unit, which holds only where wchar_t is wider than 16 bits.
  EXPECT_EQ(platform::FromNative("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
            std::wstring({wchar_t(0xE9), wchar_t(0x20AC), wchar_t(0x1F600)}));
}

TEST(FromNative, UndecodableBytesBecomeEscapeUnits) {
  const std::wstring text = platform::FromNative("a\x80\xFF");
  ASSERT_EQ(text.size(), 3u);
  // raw is an out-parameter, read only after IsEscapedByte has returned true.
  std::uint8_t raw = 0;
  EXPECT_FALSE(platform::IsEscapedByte(text[0], raw));
  ASSERT_TRUE(platform::IsEscapedByte(text[1], raw));
  EXPECT_EQ(raw, 0x80);
  ASSERT_TRUE(platform::IsEscapedByte(text[2], raw));
  EXPECT_EQ(raw, 0xFF);
}

struct AnsiCase {
  wchar_t ch;
  std::uint8_t byte;
};
void PrintTo(const AnsiCase& c, std::ostream* os) { *os << "U+" << std::hex << static_cast<unsigned>(c.ch); }

class ToAnsiByteTable : public testing::TestWithParam<AnsiCase> {};

TEST_P(ToAnsiByteTable, MapsThroughWindows1252) { EXPECT_EQ(platform::ToAnsiByte(GetParam().ch), GetParam().byte); }

// 0x0081 has no Windows-1252 character yet maps back to byte 0x81. Characters outside the table,
// including the lone surrogate 0xDC80, give '?'.
INSTANTIATE_TEST_SUITE_P(Characters, ToAnsiByteTable,
                         testing::Values(AnsiCase{L'r', 'r'}, AnsiCase{wchar_t(0xE9), 0xE9},
                                         AnsiCase{wchar_t(0x20AC), 0x80}, AnsiCase{wchar_t(0x0081), 0x81},
                                         AnsiCase{wchar_t(0x0178), 0x9F}, AnsiCase{wchar_t(0x6F22), '?'},
                                         AnsiCase{wchar_t(0x1F600), '?'}, AnsiCase{wchar_t(0xDC80), '?'}));

TEST(FromAnsi, HighBytesFollowWindows1252) {
  EXPECT_EQ(platform::FromAnsi("\x80\x81\xE9\x9F"),
            std::wstring({wchar_t(0x20AC), wchar_t(0x81), wchar_t(0xE9), wchar_t(0x178)}));
}

}  // namespace

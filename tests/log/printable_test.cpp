/*
 * Tests Printable, which shows a text in a form fit for a log line. C0 controls and 0x7F to 0x9F
 * become '?', and native bytes that did not decode become \xNN text. No-break space, other Unicode
 * and characters above the BMP pass through unchanged.
 */
#include "log/printable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/text.h"

namespace {

struct PrintableCase {
  const char* name;
  std::wstring text;
  std::wstring shown;
};
void PrintTo(const PrintableCase& c, std::ostream* os) { *os << c.name; }

class PrintableTable : public testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTable, ShowsASafeForm) { EXPECT_EQ(Printable(GetParam().text), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableTable,
    testing::Values(
        PrintableCase{"Plain", L"/home/a/report.doc", L"/home/a/report.doc"},
        PrintableCase{"LowControls", std::wstring{wchar_t(0), wchar_t(1), wchar_t(0x1F), L'a'}, L"???a"},
        PrintableCase{"CrLfCannotForgeALine", L"a\r\n[2013] - ERROR: x", L"a??[2013] - ERROR: x"},
        PrintableCase{"Escape", L"\x1B[31mred", L"?[31mred"},
        PrintableCase{"HighControls", std::wstring{wchar_t(0x7F), wchar_t(0x80), wchar_t(0x9F), wchar_t(0xA0)},
                      std::wstring{L'?', L'?', L'?', wchar_t(0xA0)}},
        PrintableCase{"UndecodableBytes", platform::FromNative("x\x80\xFFy"), L"x\\x80\\xFFy"},
        PrintableCase{"Unicode", std::wstring{wchar_t(0xE9), wchar_t(0x6F22), wchar_t(0x1F600)},
                      std::wstring{wchar_t(0xE9), wchar_t(0x6F22), wchar_t(0x1F600)}}),
    [](const testing::TestParamInfo<PrintableCase>& info) { return info.param.name; });

}  // namespace

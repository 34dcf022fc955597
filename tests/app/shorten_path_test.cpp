/*
 * Checks ShortenPath against a table of paths and console widths, each row naming the exact
 * display string expected. Each row runs as its own test, named after the row, through a
 * value-parameterized suite.
 */
#include "app/shorten_path.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct ShortenCase {
  const char* name;
  std::wstring path;
  std::uint32_t width;
  std::wstring shown;
};
// Makes test output show only the row's name for a failing case instead of its raw field values.
void PrintTo(const ShortenCase& c, std::ostream* os) { *os << c.name; }

class ShortenPathTable : public testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenPathTable, DisplayForm) {
  const ShortenCase& c = GetParam();
  EXPECT_EQ(ShortenPath(c.path, c.width), c.shown);
}

// Forty characters in all, so "/a/" plus it is 43 characters; the expected display keeps its first
// ten and last ten characters around "...".
const std::wstring kLongName = L"abcdefghij" + std::wstring(20, L'x') + L"0123456789";

// The name generator turns each row's name into the test name, so names must stay unique and
// usable as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortenPathTable,
    testing::Values(
        ShortenCase{"NoSeparator", L"report.doc", 3, L"report.doc"},
        ShortenCase{"OnlySeparatorFirst", L"/report.doc", 3, L"/report.doc"},
        ShortenCase{"FitsWithRoomToSpare", L"/home/user/report.doc", 27, L"/home/user/report.doc"},
        // Length + 5 equal to the width no longer counts as fitting.
        ShortenCase{"ExactlyAtTheBoundary", L"/home/user/report.doc", 26, L"/home/.../report.doc"},
        ShortenCase{"LeadingComponentsThatFit", L"/home/user/docs/report.doc", 25, L"/home/.../report.doc"},
        ShortenCase{"NoComponentFits", L"home/user/report.doc", 18, L".../report.doc"},
        ShortenCase{"LongNameCutInItsMiddle", L"/a/" + kLongName, 40, L"/a/abcdefghij...0123456789"},
        ShortenCase{"ShortNameInNarrowWidth", L"/x/abcd", 8, L".../ab...cd"},
        ShortenCase{"EmptyNameTinyWidth", L"/dir/", 3, L".../..."},
        ShortenCase{"EmptyNameZeroWidth", L"/dir/", 0, L".../..."},
        ShortenCase{"RelativePath", L"a/b", 1, L".../..."},
        // A console narrower than 20 columns wraps W - 20 to a huge width.
        ShortenCase{"WrappedWidthShowsWhole", L"/very/long/path/with/many/parts/" + kLongName, 0xFFFFFFF0u,
                    L"/very/long/path/with/many/parts/" + kLongName}),
    [](const testing::TestParamInfo<ShortenCase>& info) { return info.param.name; });

}  // namespace

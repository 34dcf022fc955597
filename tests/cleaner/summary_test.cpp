// The line that closes a run: its counts and how it writes bytes.
#include <algorithm>
#include <filesystem>

#include "cleaner/run_summary.h"
#include "support/cleaning_fixture.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

// One expected rendering: a byte count and the exact wide text ByteCountText must return for it.
struct ByteCase {
  std::uint64_t bytes;
  const wchar_t* text;
};

// Worked cases: 1049 is 1.049 KB and rounds down to 1.0 KB, while 1050 is 1.05 KB and rounds half
// up to 1.1 KB. 999950 would round to 1000.0 KB, so it moves up to 1.0 MB.
TEST(RunSummaryTest, BytesInDecimalUnitsWithOneDecimalRoundedHalfUp) {
  const ByteCase cases[] = {
      {0, L"0 B"},
      {999, L"999 B"},
      {1000, L"1.0 KB"},
      {1049, L"1.0 KB"},
      {1050, L"1.1 KB"},
      {999949, L"999.9 KB"},
      {999950, L"1.0 MB"},  // not "1000.0 KB"
      {48200000, L"48.2 MB"},
      {999999999, L"1.0 GB"},
      {1500000000000, L"1500.0 GB"},  // GB is the largest unit
      {UINT64_MAX, L"18446744073.7 GB"},
  };
  // Streaming the count puts the failing case into the failure message.
  for (const ByteCase& c : cases) EXPECT_EQ(ByteCountText(c.bytes), c.text) << c.bytes;
}

TEST(RunSummaryTest, LineNamesEveryCount) {
  EXPECT_EQ(SummaryLine({1200, 37, 2, 1161, 48200000}),
            L"Summary: 1200 scanned, 37 cleaned, 2 not cleaned, 1161 skipped, 48.2 MB written");
}

// Returns bodies.size() when body is absent, which the assertion on the summary's index relies on.
std::size_t IndexOf(const std::vector<std::string>& bodies, const std::string& body) {
  return static_cast<std::size_t>(std::find(bodies.begin(), bodies.end(), body) - bodies.begin());
}

TEST_F(CleaningTest, SummaryCountsAMixedDirectoryAfterTheInfectedLine) {
  Encrypt(kXorNoHeader, "a.dat", PlainContent(20000, 31));
  Encrypt(kXorNoHeader, "b.dat", PlainContent(5000, 32));
  // Two that are treated and not cleaned: a plain picture under the key's
  // extension, and one whose output name is held by a directory.
  WriteBytes(work_ / "plain.png.xqz", std::string("\x89PNG\r\n\x1A\n", 8) + PlainContent(3000, 33));
  Encrypt(kXorNoHeader, "blocked.dat", PlainContent(4000, 34));
  fs::create_directory(work_ / "blocked.dat");
  // Three that are not of this family.
  WriteBytes(work_ / "notes.dat", "notes");
  WriteBytes(work_ / "a.doc", "doc");
  fs::create_directory(work_ / "sub");
  WriteBytes(work_ / "sub" / "c.crpt", "another key's file");

  const ProcessResult run = Clean({"/s", "/k", std::to_string(kXorNoHeader), work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string line = "Summary: 7 scanned, 2 cleaned, 2 not cleaned, 3 skipped, 25.0 KB written";
  const auto bodies = LogBodies();
  const std::size_t summary = IndexOf(bodies, "INFO: " + line);
  ASSERT_LT(summary, bodies.size()) << run.output;
  // The summary must be the very next log entry after the infected count.
  EXPECT_EQ(IndexOf(bodies, "INFO: 4 infected files found."), summary - 1);
  EXPECT_NE(run.output.find(line + "\n"), std::string::npos) << run.output;
  EXPECT_LT(run.output.find("4 infected files found."), run.output.find(line));
}

// A listing run with /n finds the file but writes nothing, so the file is counted neither as
// cleaned nor as not cleaned.
TEST_F(CleaningTest, ListingRunCountsNothingAsCleaned) {
  Encrypt(kXorNoHeader, "a.dat", PlainContent(2000, 35));
  const ProcessResult run = Clean({"/s", "/n", "/k", std::to_string(kXorNoHeader), work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(LogHas("INFO: Summary: 1 scanned, 0 cleaned, 0 not cleaned, 0 skipped, 0 B written"));
}

}  // namespace

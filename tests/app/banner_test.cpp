/*
 * Tests the banner, the system report and the machine id. A RecordingConsole stands in for the
 * console and keeps each character with its colour, while RunLogCapture collects the bodies of the
 * run log's lines. The banner tests check columns, colours and the logo's shape, and that the log
 * repeats the console rows. The end-to-end test runs the real executable with no arguments, then
 * checks its output and its log file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/banner.h"
#include "log/log_file.h"
#include "platform/posix/machine_id_files.h"
#include "platform/text.h"
#include "support/process_runner.h"
#include "support/run_log_capture.h"
#include "support/temp_dir.h"

namespace {

struct Cell {
  wchar_t ch;
  std::uint16_t colour;
};

struct ConsoleRow {
  std::vector<Cell> cells;
  // A row's trailing padding has no cells, so the colour restored after the text is checked here.
  std::uint16_t colourAtEnd = 0;  // the colour set when "\r\n" came

  // Joins the row's characters and converts them to the native string form that the expectations
  // use.
  std::string Text() const {
    std::wstring text;
    for (const Cell& c : cells) text += c.ch;
    return platform::ToNative(text);
  }
};

// A console double: every character is kept with the colour in force when it
// was written, split into rows at "\r\n".
class RecordingConsole : public ILogger {
 public:
  using ILogger::operator<<;
  bool Open(const std::wstring&) override { return true; }
  // A '\r' is dropped and a '\n' closes the row. Text after the last '\n' stays in `current_` and
  // never reaches `rows`.
  bool Write(const std::wstring& text) override {
    for (const wchar_t ch : text) {
      if (ch == L'\r') continue;
      if (ch == L'\n') {
        current_.colourAtEnd = colour_;
        rows.push_back(current_);
        current_ = ConsoleRow{};
      } else {
        current_.cells.push_back({ch, colour_});
      }
    }
    return true;
  }
  ILogger& operator<<(const ILoggable& item) override {
    // An item with colour 0 leaves the colour already in force.
    if (item.GetColor() != 0) colour_ = item.GetColor();
    Write(item.ToString());
    return *this;
  }

  std::vector<ConsoleRow> rows;

 private:
  ConsoleRow current_;
  std::uint16_t colour_ = 0;
};

// This is a zero-based index, so the texts start in the 47th column.
constexpr std::size_t kTextStart = 46;  // column 47

struct BannerOutput {
  RecordingConsole console;
  std::vector<std::string> logBodies;
};

BannerOutput RecordBanner() {
  BannerOutput out;
  // The capture is set up before WriteBanner, so the banner's log lines are collected.
  RunLogCapture log;
  WriteBanner(out.console, runLog, L"Win32/Vaultmoth.Q", L"3.2.0.2", L"Aug  5 2013");
  out.logBodies = log.Bodies();
  return out;
}

TEST(BannerTest, LogoRowsAreTwoColourBlocksBehindOneToFourSpaces) {
  const BannerOutput out = RecordBanner();
  // The ten rows are a blank first line followed by nine logo lines.
  ASSERT_EQ(out.console.rows.size(), 10u);
  EXPECT_TRUE(out.console.rows[0].cells.empty());
  bool sawWing = false, sawBody = false;
  for (std::size_t line = 1; line <= 9; ++line) {
    SCOPED_TRACE("line " + std::to_string(line));
    const std::vector<Cell>& cells = out.console.rows[line].cells;
    // The logo ends at the last non-space before column 47, which must fall between 40 and 43.
    std::size_t logoEnd = std::min(cells.size(), kTextStart);
    while (logoEnd > 0 && cells[logoEnd - 1].ch == L' ') --logoEnd;
    EXPECT_GE(logoEnd, 40u);
    EXPECT_LE(logoEnd, 43u);
    std::size_t leading = 0;
    while (leading < cells.size() && cells[leading].ch == L' ') ++leading;
    EXPECT_GE(leading, 1u);
    EXPECT_LE(leading, 4u);
    for (std::size_t col = 0; col < logoEnd; ++col) {
      const Cell& cell = cells[col];
      // Gaps inside the logo are written in colour 7, and the blocks in 0x33 or 0xFF.
      if (cell.ch == L' ') {
        EXPECT_EQ(cell.colour, 7) << "column " << col;
        continue;
      }
      EXPECT_TRUE(cell.ch > L' ' && cell.ch < 0x7F) << "column " << col << " not printable";
      EXPECT_TRUE(cell.colour == 0x33 || cell.colour == 0xFF) << "column " << col;
      sawWing |= cell.colour == 0x33;
      sawBody |= cell.colour == 0xFF;
    }
    // Each line hands the normal colour back before its line end.
    EXPECT_EQ(out.console.rows[line].colourAtEnd, 7);
  }
  EXPECT_TRUE(sawWing && sawBody) << "both block colours are drawn";
}

TEST(BannerTest, TextsStartInColumn47InTheirColours) {
  const BannerOutput out = RecordBanner();
  ASSERT_EQ(out.console.rows.size(), 10u);
  struct Expected {
    std::size_t line;
    std::uint16_t colour;
    std::string text;  // empty: the notice, whose wording is ours
  };
  // The name is in colour 11, version and build in 15, and the two notice lines in 14. The
  // notice's wording is checked only for the two lines being different.
  const Expected texts[] = {
      {3, 11, "Win32/Vaultmoth.Q"}, {4, 15, "Version: 3.2.0.2"}, {5, 15, "Built: Aug  5 2013"},
      {7, 14, ""},                  {8, 14, ""},
  };
  for (const Expected& e : texts) {
    SCOPED_TRACE("line " + std::to_string(e.line));
    const std::vector<Cell>& cells = out.console.rows[e.line].cells;
    // The text must start exactly at column 47, after padding in colour 7.
    ASSERT_GT(cells.size(), kTextStart);
    EXPECT_NE(cells[kTextStart].ch, L' ');
    EXPECT_EQ(cells[kTextStart - 1].ch, L' ');
    EXPECT_EQ(cells[kTextStart - 1].colour, 7) << "padding is in the normal colour";
    for (std::size_t col = kTextStart; col < cells.size(); ++col) EXPECT_EQ(cells[col].colour, e.colour);
    const std::string text = out.console.rows[e.line].Text().substr(kTextStart);
    if (!e.text.empty()) {
      EXPECT_EQ(text, e.text);
    }
    // At most 79 cells keeps the cursor from wrapping on an 80-column console.
    EXPECT_LE(cells.size(), 79u) << "fits an 80-column console";
  }
  // Lines without text carry no trailing padding.
  for (const std::size_t line : {1, 2, 6, 9}) {
    const std::vector<Cell>& cells = out.console.rows[line].cells;
    ASSERT_FALSE(cells.empty());
    EXPECT_NE(cells.back().ch, L' ') << "line " << line << " ends right after the logo";
  }
  EXPECT_NE(out.console.rows[7].Text(), out.console.rows[8].Text());
}

TEST(BannerTest, LogGetsTheSameLinesWithoutColourOrSeverity) {
  const BannerOutput out = RecordBanner();
  // One log line per console row, with the same text, the blank first line included.
  ASSERT_EQ(out.logBodies.size(), out.console.rows.size());
  for (std::size_t line = 0; line < out.logBodies.size(); ++line) {
    EXPECT_EQ(out.logBodies[line], out.console.rows[line].Text()) << "line " << line;
  }
  EXPECT_EQ(out.logBodies[0], "");
}

TEST(BannerTest, BuildDateHasTheCompilerForm) {
  // "Mmm dd yyyy": English month, day padded with a space, four-digit year.
  const std::string date = platform::ToNative(BuildDate());
  ASSERT_EQ(date.size(), 11u) << date;
  const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const std::size_t month = months.find(date.substr(0, 3));
  // Requiring `month % 3 == 0` rejects a match that straddles two names, such as "ugS" found at 1.
  EXPECT_TRUE(month != std::string::npos && month % 3 == 0) << date;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  EXPECT_TRUE(date[3] == ' ' && date[6] == ' ') << date;
  // The day is a space or 1 to 3, then a digit, so " 5" and "31" pass.
  EXPECT_TRUE((date[4] == ' ' || (date[4] >= '1' && date[4] <= '3')) && digit(date[5])) << date;
  EXPECT_TRUE(digit(date[7]) && digit(date[8]) && digit(date[9]) && digit(date[10])) << date;
}

TEST(SystemReportTest, FourLinesOnConsoleAndLog) {
  struct Case {
    std::uint32_t major, minor, build;
    std::uint16_t servicePack;
    std::uint8_t productType;
    bool wow64;
    std::wstring guid;
    std::vector<std::string> lines;
  };
  // Product type 1 prints as Workstation, while 3 and 0 both print as Server. An empty guid leaves
  // the line's value empty, and a line end inside the guid becomes '?'.
  const Case cases[] = {
      {6, 1, 7601, 1, 1, true, L"3D1219C7",
       {"OS: 6.1.7601 SP1", "Product Type: Workstation", "WoW64: True", "Machine guid: 3D1219C7"}},
      {6, 1, 0, 0, 3, false, L"",
       {"OS: 6.1.0 SP0", "Product Type: Server", "WoW64: False", "Machine guid: "}},
      {5, 2, 3790, 2, 0, false, L"A\nB",
       {"OS: 5.2.3790 SP2", "Product Type: Server", "WoW64: False", "Machine guid: A?B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    WindowsVersion version;
    version.info.dwMajorVersion = c.major;
    version.info.dwMinorVersion = c.minor;
    version.info.dwBuildNumber = c.build;
    version.info.wServicePackMajor = c.servicePack;
    version.info.wProductType = c.productType;
    RecordingConsole console;
    RunLogCapture log;
    WriteSystemReport(console, runLog, version, c.wow64, c.guid);

    ASSERT_EQ(console.rows.size(), 4u);
    const std::vector<std::string> bodies = log.Bodies();
    ASSERT_EQ(bodies.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(console.rows[i].Text(), c.lines[i]);
      // Console lines are in colour 15 and end in colour 7. The log adds the "INFO: " severity
      // prefix, unlike the banner.
      for (const Cell& cell : console.rows[i].cells) EXPECT_EQ(cell.colour, 15);
      EXPECT_EQ(console.rows[i].colourAtEnd, 7);
      EXPECT_EQ(bodies[i], "INFO: " + c.lines[i]);
    }
  }
}

TEST(MachineIdTest, FirstReadableFileUpperCasedWithoutLineEnd) {
  TempDir dir;
  const std::string missing = (dir / "missing").string();
  const std::string lower = (dir / "lower").string();
  const std::string other = (dir / "other").string();
  const std::string empty = (dir / "empty").string();
  WriteBytes(lower, "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
  WriteBytes(other, "0123456789abcdef0123456789abcdef\r\nsecond line\n");
  WriteBytes(empty, "");
  struct Case {
    std::vector<std::string> files;
    std::string expected;
  };
  // The first file that reads with a value wins. It is upper-cased and cut at its first line end,
  // and a missing file, an empty file or a directory is passed over. With none usable, or no files
  // at all, the result is empty.
  const Case cases[] = {
      {{lower, other}, "3D1219C7C4C5404AAA1F6D2A48ADFDA4"},
      {{missing, other}, "0123456789ABCDEF0123456789ABCDEF"},
      {{empty, lower}, "3D1219C7C4C5404AAA1F6D2A48ADFDA4"},
      {{dir.path().string(), lower}, "3D1219C7C4C5404AAA1F6D2A48ADFDA4"},
      {{missing, empty}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ToNative(platform::ReadMachineIdFrom(c.files)), c.expected);
  }
}

TEST(BannerEndToEndTest, RealRunStartsConsoleAndLogWithBannerAndReport) {
  TempDir dir;
  ProcessOptions options;
  options.executable = VAULTMOTH_CLEANER_EXE;
  options.workingDirectory = dir.path();
  const ProcessResult result = RunProcess({}, options);
  // With no target the cleaner prints usage and exits with 1, after writing the banner and report.
  EXPECT_EQ(result.exitCode, 1) << result.output;  // no target: usage

  EXPECT_EQ(result.output.rfind("\n", 0), 0u) << "the banner's blank line comes first";
  EXPECT_NE(result.output.find("Win32/Vaultmoth.Q\n"), std::string::npos) << result.output;
  EXPECT_LT(result.output.find("Version: 3.2.0.2"), result.output.find("OS: "));

  const std::filesystem::path log = FindRunLog(dir.path());
  ASSERT_FALSE(log.empty());
  std::vector<std::string> bodies;
  for (const std::string& line : DecodeLogLines(ReadBytes(log))) bodies.push_back(LineBody(line));
  ASSERT_GT(bodies.size(), 20u);
  // Index 0 is "Begin", so banner row n is log line n + 1: index 4 is the name row and index 6 the
  // build row.
  EXPECT_EQ(bodies[1], "");
  EXPECT_EQ(bodies[4].substr(kTextStart), "Win32/Vaultmoth.Q");
  EXPECT_EQ(bodies[6].substr(kTextStart), "Built: " + platform::ToNative(BuildDate()));
  // "Begin", the banner's ten lines, blank, rule, blank, then the report.
  WindowsVersion version;
  QueryWindowsVersion(version);
  const std::string os = std::to_string(version.info.dwMajorVersion) + "." +
                         std::to_string(version.info.dwMinorVersion) + "." +
                         std::to_string(version.info.dwBuildNumber) + " SP0";
  const std::string report[] = {"INFO: OS: " + os, "INFO: Product Type: Workstation", "INFO: WoW64: False",
                                "INFO: Machine guid: " + platform::ToNative(ReadMachineGuid())};
  // The report starts at index 14: "Begin", ten banner lines at 1 to 10, then blank, rule and
  // blank at 11 to 13.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(bodies[14 + i], report[i]);
}

}  // namespace

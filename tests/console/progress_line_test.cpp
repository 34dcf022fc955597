/*
 * Tests ProgressLine, which reserves a row on the handler, keeps its label on the left and draws a
 * percent or a final mark right-aligned on that row. Marks colour the right-hand text and restore
 * attribute 7, and they draw nothing once the row has scrolled away. On redirected output nothing
 * is printed until the mark; then label and mark go out as one line, followed by any notes. A
 * mirror log opened on the handler gets one line per redraw.
 */
#include <gtest/gtest.h>

#include "console/progress_line.h"
#include "log/loggable_items.h"
#include "screen_fixture.h"
#include "support/run_log_capture.h"
#include "support/temp_dir.h"

namespace {

const std::wstring kLabel = L"Cleaning [C:\\docs\\a.doc]";  // 24 characters

struct PercentCase {
  int percent;
  std::wstring right;
};

class ProgressPercentTest : public testing::TestWithParam<PercentCase> {};

// The percent is shown as given, without clamping. For 42 the row is the 24-character label, 49
// blanks and the 7-character " [42%] ".
TEST_P(ProgressPercentTest, DrawsPercentAtRightEdge) {
  const PercentCase& c = GetParam();
  ScreenFixture f(80, 10);
  ProgressLine progress(f.handler, kLabel);
  progress.SetPercent(c.percent);
  const std::wstring expected =
      kLabel + std::wstring(80 - kLabel.size() - c.right.size(), L' ') + c.right;
  EXPECT_EQ(f.screen.Row(0), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressPercentTest,
                         testing::Values(PercentCase{42, L" [42%] "}, PercentCase{100, L" [100%] "},
                                         PercentCase{-5, L" [-5%] "}, PercentCase{250, L" [250%] "}));

struct MarkCase {
  const char* name;
  // A member pointer, so one test body covers both MarkDone and MarkError.
  void (ProgressLine::*mark)();
  std::wstring text;
  std::uint16_t colour;
};

class ProgressMarkTest : public testing::TestWithParam<MarkCase> {};

TEST_P(ProgressMarkTest, ReplacesPercentOnSameRowInColour) {
  const MarkCase& c = GetParam();
  ScreenFixture f(80, 10);
  f.handler << L"before\r\n";
  ProgressLine progress(f.handler, kLabel);
  progress.SetPercent(42);
  // Output after SetPercent goes below the progress line, so the mark must redraw row 1 rather
  // than the current row.
  f.handler << L"output below\r\n";
  f.handler.attribute = 14;
  (progress.*c.mark)();
  EXPECT_EQ(f.screen.Text(0), L"before");
  EXPECT_EQ(f.screen.Row(1), kLabel + std::wstring(80 - kLabel.size() - c.text.size(), L' ') + c.text);
  EXPECT_EQ(f.screen.Text(2), L"output below");
  EXPECT_EQ(f.screen.AttributeAt(80 - static_cast<int>(c.text.size()), 1), c.colour);
  EXPECT_EQ(f.screen.AttributeAt(79, 1), c.colour);
  EXPECT_EQ(f.screen.AttributeAt(0, 1), 14);  // the label takes the colour current at the call
  EXPECT_EQ(f.handler.attribute, 7);
  f.handler << L"x";
  EXPECT_EQ(f.screen.AttributeAt(0, 3), 7);
}

INSTANTIATE_TEST_SUITE_P(Marks, ProgressMarkTest,
                         testing::Values(MarkCase{"Done", &ProgressLine::MarkDone, L" [Done] ", 10},
                                         MarkCase{"Error", &ProgressLine::MarkError, L" [Error] ", 12}),
                         [](const testing::TestParamInfo<MarkCase>& info) { return info.param.name; });

TEST(ProgressLineTest, LongLabelIsCoveredByRightText) {
  ScreenFixture f(20, 5);
  ProgressLine progress(f.handler, L"Cleaning [abcdefghijklmnop]");
  // The right-hand text is drawn last: on 20 columns the 6-character " [7%] " covers the label
  // from column 14.
  progress.SetPercent(7);
  EXPECT_EQ(f.screen.Row(0), L"Cleaning [abcd [7%] ");
}

TEST(ProgressLineTest, StartsOnRowAfterPartlyWrittenOne) {
  ScreenFixture f(30, 5);
  // Text without a line end leaves the cursor mid-row, so the progress line starts on row 1 and
  // later output on row 2.
  f.handler << L"no line end";
  ProgressLine progress(f.handler, L"label");
  progress.MarkDone();
  EXPECT_EQ(f.screen.Text(0), L"no line end");
  EXPECT_EQ(f.screen.Text(1).substr(0, 5), L"label");
  EXPECT_EQ(f.handler.cursor.row, 2);
}

TEST(ProgressLineTest, MarkIsLostWhenRowScrolledAway) {
  ScreenFixture f(30, 3, {0, 2});
  ProgressLine progress(f.handler, L"label");
  progress.SetPercent(1);
  // Three line ends on a 3-row screen scroll the progress row off, so MarkError draws nothing yet
  // still resets the attribute to 7.
  f.handler << L"a\r\nb\r\nc\r\n";
  const std::wstring before = f.screen.Screen();
  progress.MarkError();
  EXPECT_EQ(f.screen.Screen(), before);
  EXPECT_EQ(f.handler.attribute, 7);
}

TEST(ProgressLineTest, RedirectedOutputPrintsLabelAndOutcomeAsOneLine) {
  ScreenFixture f(ScreenFixture::Redirected());
  ProgressLine progress(f.handler, L"Cleaning [x]");
  // Piped, the label is held back: text written meanwhile comes first, SetPercent prints nothing,
  // and each mark ends its label's line.
  f.handler << L"during\r\n";
  progress.SetPercent(10);
  progress.MarkDone();
  ProgressLine failed(f.handler, L"Cleaning [y]");
  failed.MarkError();
  EXPECT_EQ(f.screen.plainText, L"during\r\nCleaning [x] [Done] \r\nCleaning [y] [Error] \r\n");
  EXPECT_EQ(f.handler.attribute, 7);
}

// Read top-down, a note follows the line of the file it is about: below the
// row at once on a screen, after the marked line when piped.
TEST(ProgressLineTest, NotesFollowTheirFilesLine) {
  ScreenFixture piped(ScreenFixture::Redirected());
  ProgressLine progress(piped.handler, L"Cleaning [x]");
  // Piped, the note waits for the mark so that it follows its file's line.
  progress.Note(12, L"Not cleaned [x], can't read file");
  EXPECT_EQ(piped.screen.plainText, L"");
  progress.MarkError();
  EXPECT_EQ(piped.screen.plainText, L"Cleaning [x] [Error] \r\nNot cleaned [x], can't read file\r\n");

  ScreenFixture screen(40, 5);
  ProgressLine onScreen(screen.handler, L"Cleaning [y]");
  // On screen the note is drawn at once on the row below the progress line.
  onScreen.Note(0, L"Probably keys: 9* ");
  onScreen.MarkDone();
  EXPECT_EQ(screen.screen.Row(0).substr(0, 12), L"Cleaning [y]");
  EXPECT_EQ(screen.screen.Row(1).substr(0, 18), L"Probably keys: 9* ");
}

TEST(ProgressLineTest, MirrorLogReceivesEachRedrawAsALine) {
  TempDir dir;
  ScreenFixture f(30, 5);
  // Open mirrors handler output to a log file, whose lines are read back with DecodeLogLines.
  ASSERT_TRUE(f.handler.Open((dir / "mirror.log").wstring()));
  ProgressLine progress(f.handler, L"label");
  progress.SetPercent(5);
  progress.MarkDone();
  EXPECT_EQ(DecodeLogLines(ReadBytes(dir / "mirror.log")),
            (std::vector<std::string>{"label [5%] ", "label [Done] "}));
}

}  // namespace

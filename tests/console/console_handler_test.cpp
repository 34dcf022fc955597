/*
 * Tests the console handler against the in-memory screen that ScreenFixture pairs it with, given a
 * size and a start cursor. The handler tracks its own write position, width, height and attribute,
 * and keeps its cursor equal to the screen's. Text is drawn cell by cell, wrapping at the right
 * edge and scrolling at the bottom, and each scroll is counted in scrolledLines. ReserveLine hands
 * out a ConsoleLine whose Row() moves up as the screen scrolls or shrinks and turns negative once
 * the row is gone, after which draws through it do nothing.
 */
#include <gtest/gtest.h>

#include "log/loggable_items.h"
#include "screen_fixture.h"

namespace {

// Setup switches input to key mode and hides the cursor, reads the size and cursor from the
// screen, and starts with attribute 7.
TEST(ConsoleHandlerTest, SetUpTakesScreenStateAndSwitchesInput) {
  ScreenFixture f(40, 10, {3, 4});
  EXPECT_TRUE(f.screen.keyInputMode);
  EXPECT_FALSE(f.screen.cursorVisible);
  EXPECT_FALSE(f.handler.outputRedirected);
  EXPECT_EQ(f.handler.width, 40);
  EXPECT_EQ(f.handler.height, 10);
  EXPECT_EQ(f.handler.cursor.column, 3);
  EXPECT_EQ(f.handler.cursor.row, 4);
  EXPECT_EQ(f.handler.attribute, 7);
}

struct DrawCase {
  const char* name;
  platform::ConsolePosition start;
  std::wstring text;
  std::wstring screen;  // rows joined by "|"
  platform::ConsolePosition end;
};

class DrawTest : public testing::TestWithParam<DrawCase> {};

// Write must report success, the tracked and real cursors must agree, and none of these short
// texts may scroll the 8-row screen.
TEST_P(DrawTest, DrawsAndTracksWritePosition) {
  const DrawCase& c = GetParam();
  ScreenFixture f(10, 8, c.start);
  ASSERT_TRUE(f.handler.Write(c.text));
  EXPECT_EQ(f.screen.Screen(), c.screen);
  EXPECT_EQ(f.handler.cursor.column, c.end.column);
  EXPECT_EQ(f.handler.cursor.row, c.end.row);
  EXPECT_EQ(f.screen.realCursor.column, c.end.column);
  EXPECT_EQ(f.screen.realCursor.row, c.end.row);
  EXPECT_EQ(f.handler.scrolledLines, 0);
}

// Control characters: \r returns to column 0, \n also resets the column, \b moves left without
// erasing and stops at column 0, and a NUL ends the text. Filling the last column moves the
// position to the next row at once, so FullRowWrapsAtOnce ends at {0, 1}.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawTest,
    testing::Values(DrawCase{"CrLf", {0, 5}, L"xyz\r\n", L"|||||xyz", {0, 6}},
                    DrawCase{"WrapsAtRightEdge", {0, 0}, L"0123456789abc", L"0123456789|abc", {3, 1}},
                    DrawCase{"FullRowWrapsAtOnce", {0, 0}, L"0123456789", L"0123456789", {0, 1}},
                    DrawCase{"BackspaceMovesLeftWithoutErasing", {0, 0}, L"xy\bz", L"xz", {2, 0}},
                    DrawCase{"BackspaceStopsAtColumnZero", {0, 0}, L"\b\bq", L"q", {1, 0}},
                    DrawCase{"CarriageReturnOverwrites", {0, 0}, L"abcd\rXY", L"XYcd", {2, 0}},
                    DrawCase{"StopsAtNul", {0, 0}, std::wstring(L"ab\0cd", 5), L"ab", {2, 0}},
                    DrawCase{"LineFeedKeepsNothingOfColumn", {4, 1}, L"k\nm", L"|    k|m", {1, 2}}),
    [](const testing::TestParamInfo<DrawCase>& info) { return info.param.name; });

TEST(ConsoleHandlerTest, LineFeedOnBottomRowScrolls) {
  ScreenFixture f(10, 4, {0, 0});
  f.handler << L"r0\r\nr1\r\nr2\r\nr3";
  ASSERT_EQ(f.screen.Screen(), L"r0|r1|r2|r3");
  f.handler << L"\r\n";
  EXPECT_EQ(f.screen.Screen(), L"r1|r2|r3");
  EXPECT_EQ(f.handler.scrolledLines, 1);
  EXPECT_EQ(f.handler.cursor.row, 3);
  EXPECT_EQ(f.handler.cursor.column, 0);
}

TEST(ConsoleHandlerTest, WrapOnBottomRowScrolls) {
  ScreenFixture f(4, 2, {0, 1});
  // On the bottom row of a 4-wide screen, the wrap after abcd scrolls once and ef lands on the new
  // bottom row.
  f.handler << L"abcdef";
  EXPECT_EQ(f.screen.Screen(), L"abcd|ef");
  EXPECT_EQ(f.handler.scrolledLines, 1);
}

TEST(ConsoleHandlerTest, ScrolledInRowsTakeCurrentAttribute) {
  ScreenFixture f(4, 2, {0, 1});
  // The line end on the bottom row scrolls in a row whose blanks carry 0x1F, so a colour set
  // before a scroll covers the whole new row.
  f.handler << ConsoleColor(0x1F) << L"\n";
  EXPECT_EQ(f.screen.AttributeAt(3, 1), 0x1F);
}

TEST(ConsoleHandlerTest, ColoursFollowTheMessageConvention) {
  ScreenFixture f(20, 4);
  f.handler << ConsoleColor(12) << L"err" << ConsoleColor(7) << L" ok" << ConsoleColor(0) << L"!";
  EXPECT_EQ(f.screen.Text(0), L"err ok!");
  EXPECT_EQ(f.screen.AttributeAt(0, 0), 12);
  EXPECT_EQ(f.screen.AttributeAt(2, 0), 12);
  EXPECT_EQ(f.screen.AttributeAt(3, 0), 7);
  EXPECT_EQ(f.screen.AttributeAt(6, 0), 7);  // colour 0 changes nothing
  EXPECT_EQ(f.handler.attribute, 7);
}

TEST(ConsoleHandlerTest, ReserveLineAtStartOfRowHandsOutThatRow) {
  ScreenFixture f(10, 6, {0, 2});
  ConsoleLine line = f.handler.ReserveLine();
  EXPECT_EQ(line.Row(), 2);
  EXPECT_EQ(f.handler.cursor.row, 3);
}

TEST(ConsoleHandlerTest, ReserveLineInsideBottomRowScrollsTwoRows) {
  ScreenFixture f(10, 6, {0, 5});
  f.handler << L"partial";
  ASSERT_EQ(f.handler.cursor.column, 7);
  // At column 7 of the bottom row, one scroll ends the partial row and one makes room for the
  // line. The partial row moves from row 5 to 3, the line gets row 4 and output continues on row
  // 5.
  ConsoleLine line = f.handler.ReserveLine();
  EXPECT_EQ(line.Row(), 4);
  EXPECT_EQ(f.handler.cursor.row, 5);
  EXPECT_EQ(f.handler.cursor.column, 0);
  EXPECT_EQ(f.handler.scrolledLines, 2);
  EXPECT_EQ(f.screen.Text(3), L"partial");  // the partly written row is left as it was
}

TEST(ConsoleHandlerTest, ReservedLineIsRedrawnWhereItMovedAfterScrolling) {
  ScreenFixture f(10, 5, {0, 4});
  // Reserving on the bottom row scrolls once, and the two line ends scroll twice more, so the
  // line's row goes 4, 3, 1. Fill clears old before new is drawn there.
  ConsoleLine line = f.handler.ReserveLine();
  line.WriteLeft(L"old");
  f.handler << L"a\r\nb\r\n";
  ASSERT_EQ(line.Row(), 1);
  line.Fill(L' ');
  line.WriteLeft(L"new");
  EXPECT_EQ(f.screen.Screen(), L"|new|a|b");
  EXPECT_EQ(f.handler.cursor.row, 4);
  EXPECT_EQ(f.handler.cursor.column, 0);
}

TEST(ConsoleHandlerTest, LineThatScrolledOutDrawsNothing) {
  ScreenFixture f(10, 8, {0, 3});
  ConsoleLine line = f.handler.ReserveLine();
  ASSERT_EQ(line.Row(), 3);
  // From row 4, seven line ends reach row 7 after three and then scroll four times, taking row 3
  // off the top, so Row() becomes -1.
  f.handler << L"\n\n\n\n\n\n\n";
  ASSERT_EQ(f.handler.scrolledLines, 4);
  ASSERT_EQ(line.Row(), -1);
  const std::wstring before = f.screen.Screen();
  const int writes = f.screen.cellWrites;
  line.Fill(L'#');
  line.WriteLeft(L"left");
  line.WriteRight(L"right");
  EXPECT_EQ(f.screen.Screen(), before);
  EXPECT_EQ(f.screen.cellWrites, writes);
}

TEST(ConsoleHandlerTest, WriteRightEndsInLastColumn) {
  ScreenFixture f(80, 5);
  ConsoleLine line = f.handler.ReserveLine();
  line.WriteRight(L"0123456789");
  EXPECT_EQ(f.screen.Row(0).substr(70), L"0123456789");
  EXPECT_EQ(f.screen.Text(0).find_first_not_of(L' '), 70u);
  EXPECT_EQ(f.handler.cursor.row, 1);  // drawing a line never moves the write position
  EXPECT_EQ(f.handler.cursor.column, 0);
}

TEST(ConsoleHandlerTest, WriteRightOfTooLongTextKeepsItsEnd) {
  ScreenFixture f(8, 5);
  ConsoleLine line = f.handler.ReserveLine();
  // Twelve characters on an 8-wide row keep their last eight.
  line.WriteRight(L"abcdefghijkl");
  EXPECT_EQ(f.screen.Screen(), L"efghijkl");
}

TEST(ConsoleHandlerTest, LineDrawingKeepsAttributeAndPosition) {
  ScreenFixture f(10, 5);
  ConsoleLine line = f.handler.ReserveLine();
  f.handler << L"ab";
  // Line drawing uses the attribute set here and leaves it and the write position as they were, so
  // c follows ab on row 1.
  f.handler.attribute = 14;
  line.Fill(L'-');
  line.WriteLeft(L"L");
  EXPECT_EQ(f.screen.Text(0), L"L---------");
  EXPECT_EQ(f.screen.AttributeAt(9, 0), 14);
  EXPECT_EQ(f.handler.attribute, 14);
  f.handler << L"c";
  EXPECT_EQ(f.screen.Text(1), L"abc");
}

TEST(ConsoleHandlerTest, WidthChangeIsFollowedOnNextWrite) {
  ScreenFixture f(10, 5);
  // The screen narrows behind the handler; the next write reads the width again and wraps at 4.
  f.screen.Resize(4, 5);
  f.handler << L"abcdef";
  EXPECT_EQ(f.handler.width, 4);
  EXPECT_EQ(f.screen.Screen(), L"abcd|ef");
}

// A terminal that shrinks keeps the rows near its bottom; a reserved line must
// still be redrawn on the row that shows it.
TEST(ConsoleHandlerTest, ReservedLineFollowsHeightChange) {
  ScreenFixture f(10, 8, {0, 7});
  ConsoleLine line = f.handler.ReserveLine();
  line.WriteLeft(L"progress");
  f.handler << L"below\r\n";
  // Shrinking from 8 to 4 rows keeps the bottom four, moving the line from row 5 to 1. Growing to
  // 6 moves it to 3, and each change is picked up at the next draw.
  f.screen.Resize(10, 4);
  f.handler << L"more";
  EXPECT_EQ(f.screen.Screen(), L"|progress|below|more");
  line.WriteRight(L"!");
  EXPECT_EQ(f.screen.Text(1), L"progress !");
  f.screen.Resize(10, 6);
  line.WriteRight(L"?");
  EXPECT_EQ(f.screen.Text(3), L"progress ?");
  f.handler << L"\r\nlast";
  EXPECT_EQ(f.screen.Text(5), L"last");
}

TEST(ConsoleHandlerTest, RedirectedOutputPrintsPlainText) {
  // Redirected output uses no cells: key mode and cursor stay as they were, width reads 0 and
  // colours are dropped from the text. A reserved line has a negative row, so its draws print
  // nothing.
  ScreenFixture f(ScreenFixture::Redirected());
  EXPECT_TRUE(f.handler.outputRedirected);
  EXPECT_FALSE(f.screen.keyInputMode);
  EXPECT_TRUE(f.screen.cursorVisible);
  EXPECT_EQ(f.handler.width, 0);
  f.handler << ConsoleColor(12) << L"a\r\n";
  EXPECT_EQ(f.screen.plainText, L"a\r\n");
  EXPECT_EQ(f.screen.cellWrites, 0);
  ConsoleLine line = f.handler.ReserveLine();
  EXPECT_LT(line.Row(), 0);
  line.Fill(L'#');
  line.WriteLeft(L"left");
  line.WriteRight(L"right");
  EXPECT_EQ(f.screen.plainText, L"a\r\n");
}

TEST(ConsoleHandlerTest, WriteWithoutCellBufferFails) {
  // With a 0x0 screen Write reports failure, and the stream operator turns that failure into a
  // LoggerException.
  ScreenFixture f(0, 0);
  EXPECT_FALSE(f.handler.Write(L"x"));
  EXPECT_THROW(f.handler << L"x", LoggerException);
}

}  // namespace

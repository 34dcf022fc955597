/*
 * Tests ShowPrompt and ReadKey on the in-memory screen. Its typedAhead queue holds input waiting
 * before a prompt, and its arriving queue holds input read during one. A prompt draws a title bar
 * and a message row in the style's colours and waits according to its kind. It then redraws both
 * rows in normal colours with the answer as a mark and moves output two rows below. Yes/No
 * questions answer from key releases and fall back to No when input runs dry; silent and forced
 * flags answer at once without drawing, and redirected output prints plain lines.
 */
#include <gtest/gtest.h>

#include "screen_fixture.h"

namespace {

// Key code used with character 0, for events that carry no character.
constexpr std::uint16_t kF1 = 0x70;

// Last length characters of a full row, where marks are right-aligned; length must not exceed the
// row width.
std::wstring Right(const MemoryConsole& screen, int row, std::size_t length) {
  const std::wstring text = screen.Row(row);
  return text.substr(text.size() - length);
}

struct YesNoCase {
  const char* name;
  // Events already waiting when the prompt opens; the prompt discards them before reading.
  std::deque<platform::InputEvent> typedAhead;
  std::deque<platform::InputEvent> arriving;
  bool answer;
};

class YesNoTest : public testing::TestWithParam<YesNoCase> {};

// Only releases of y or n, in either case, answer. Presses and other keys are read and ignored,
// and input running dry answers No. The mark colours the whole message row, 10 for Yes and 12 for
// No, before the attribute returns to 7.
TEST_P(YesNoTest, AnswersFromKeyReleases) {
  const YesNoCase& c = GetParam();
  ScreenFixture f(40, 10);
  f.screen.typedAhead = c.typedAhead;
  f.screen.arriving = c.arriving;
  EXPECT_EQ(f.handler.ShowPrompt(L"Title", L"Overwrite?", PromptKind::YesNo, PromptStyle::Warning), c.answer);
  const std::wstring mark = c.answer ? L" [Yes] " : L" [No] ";
  EXPECT_EQ(Right(f.screen, 1, mark.size()), mark);
  EXPECT_EQ(f.screen.AttributeAt(39, 1), c.answer ? 10 : 12);
  EXPECT_EQ(f.screen.AttributeAt(0, 1), c.answer ? 10 : 12);
  EXPECT_EQ(f.handler.attribute, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, YesNoTest,
    testing::Values(YesNoCase{"UpperCaseY", {}, {KeyRelease(L'Y')}, true},
                    YesNoCase{"OtherKeysKeepWaiting",
                              {},
                              {KeyRelease(L'x'), KeyRelease(L'\r'), KeyRelease(0, kF1), KeyRelease(L'y')},
                              true},
                    YesNoCase{"LowerCaseN", {}, {KeyRelease(L'n')}, false},
                    YesNoCase{"PressIsNotAnAnswer", {}, {KeyPress(L'y'), KeyRelease(L'n')}, false},
                    YesNoCase{"TypedAheadKeyIsDiscarded", {KeyRelease(L'y')}, {KeyRelease(L'n')}, false},
                    // Input that cannot be read must not be asked forever.
                    YesNoCase{"ClosedInputAnswersNo", {}, {}, false},
                    YesNoCase{"InputClosingWhileWaitingAnswersNo", {}, {KeyRelease(L'x')}, false}),
    [](const testing::TestParamInfo<YesNoCase>& info) { return info.param.name; });

struct AnyKeyCase {
  const char* name;
  std::deque<platform::InputEvent> arriving;
  std::size_t left;  // events not read when the wait ended
};

class PressAnyKeyTest : public testing::TestWithParam<AnyKeyCase> {};

// On screen, PressAnyKey returns false whatever ends it. In RightShift the first release already
// ends the wait and leaves z unread. In the next row the first six releases are skipped and the
// seventh ends the wait, and a release with no character also counts.
TEST_P(PressAnyKeyTest, EndsOnFirstCountingRelease) {
  const AnyKeyCase& c = GetParam();
  ScreenFixture f(40, 10);
  f.screen.arriving = c.arriving;
  EXPECT_FALSE(f.handler.ShowPrompt(L"Done", L"Finished.", PromptKind::PressAnyKey, PromptStyle::Success));
  EXPECT_EQ(f.screen.arriving.size(), c.left);
  EXPECT_EQ(Right(f.screen, 1, 6), L" [Ok] ");
  // Unlike the Yes/No marks, " [Ok] " keeps attribute 7.
  EXPECT_EQ(f.screen.AttributeAt(39, 1), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PressAnyKeyTest,
    testing::Values(AnyKeyCase{"RightShift", {KeyRelease(0, 0xA1), KeyRelease(L'z')}, 1},
                    AnyKeyCase{"SixModifiersSkippedAltCounts",
                               {KeyRelease(0, 0x10), KeyRelease(0, 0x11), KeyRelease(0, 0xA0), KeyRelease(0, 0xA2),
                                KeyRelease(0, 0xA4), KeyRelease(0, 0xA5), KeyRelease(0, 0x12), KeyRelease(L'z')},
                               1},
                    AnyKeyCase{"KeyWithoutCharacter", {KeyPress(0, kF1), KeyRelease(0, kF1), KeyRelease(L'z')}, 1},
                    AnyKeyCase{"ClosedInput", {}, 0}),
    [](const testing::TestParamInfo<AnyKeyCase>& info) { return info.param.name; });

struct StyleCase {
  const char* name;
  PromptStyle style;
  std::uint16_t background;
  std::uint16_t title;
};

class PromptBoxTest : public testing::TestWithParam<StyleCase> {};

// beforeRead runs before the screen serves a read, so the box is checked while it is still drawn
// in its style colours. Attributes are background*16+foreground: the title uses the style's title
// colour, and the rest of the bar and the '_' padding use the background as both colours. The
// message and " [Yes / No] " use foreground 15.
TEST_P(PromptBoxTest, DrawsColouredBarsWhileWaiting) {
  const StyleCase& c = GetParam();
  ScreenFixture f(40, 10);
  f.screen.arriving = {KeyRelease(L'n')};
  bool looked = false;
  f.screen.beforeRead = [&](const MemoryConsole& screen) {
    looked = true;
    const auto bar = static_cast<std::uint16_t>(c.background * 16 + c.background);
    const auto message = static_cast<std::uint16_t>(c.background * 16 + 15);
    EXPECT_EQ(screen.Text(0), L"Title");
    EXPECT_EQ(screen.AttributeAt(0, 0), c.background * 16 + c.title);
    EXPECT_EQ(screen.AttributeAt(5, 0), bar);
    EXPECT_EQ(screen.AttributeAt(39, 0), bar);
    EXPECT_EQ(screen.Row(1), L"Question____________________ [Yes / No] ");
    EXPECT_EQ(screen.AttributeAt(0, 1), message);
    EXPECT_EQ(screen.AttributeAt(10, 1), bar);
    EXPECT_EQ(screen.AttributeAt(39, 1), message);
  };
  f.handler.ShowPrompt(L"Title", L"Question", PromptKind::YesNo, c.style);
  EXPECT_TRUE(looked);
}

// Only Error uses background 4, and an unknown style draws like Info.
INSTANTIATE_TEST_SUITE_P(Styles, PromptBoxTest,
                         testing::Values(StyleCase{"Success", PromptStyle::Success, 1, 10},
                                         StyleCase{"Warning", PromptStyle::Warning, 1, 14},
                                         StyleCase{"Error", PromptStyle::Error, 4, 14},
                                         StyleCase{"Info", PromptStyle::Info, 1, 11},
                                         StyleCase{"Unknown", static_cast<PromptStyle>(9), 1, 11}),
                         [](const testing::TestParamInfo<StyleCase>& info) { return info.param.name; });

TEST(PromptTest, AnsweredBoxKeepsRecordInNormalColours) {
  ScreenFixture f(40, 10);
  f.screen.arriving = {KeyRelease(L'y')};
  ASSERT_TRUE(f.handler.ShowPrompt(L"Title", L"Question", PromptKind::YesNo, PromptStyle::Error));
  EXPECT_EQ(f.screen.Text(0), L"Title");
  // The 40 columns hold the 8-character message, 25 blanks and the 7-character " [Yes] ".
  EXPECT_EQ(f.screen.Row(1), L"Question" + std::wstring(25, L' ') + L" [Yes] ");
  for (int column : {0, 5, 39}) EXPECT_EQ(f.screen.AttributeAt(column, 0), 7);
  EXPECT_EQ(f.screen.AttributeAt(20, 1), 7);  // blanks between message and mark
  // Output goes on two rows below the message row, leaving one empty row.
  EXPECT_EQ(f.handler.cursor.row, 3);
  EXPECT_EQ(f.handler.cursor.column, 0);
  f.handler << L"next";
  EXPECT_EQ(f.screen.Text(2), L"");
  EXPECT_EQ(f.screen.Text(3), L"next");
}

TEST(PromptTest, StartsBelowPartlyWrittenRow) {
  ScreenFixture f(40, 10);
  f.handler << L"partial";
  f.screen.arriving = {KeyRelease(L'q')};
  f.handler.ShowPrompt(L"Title", L"Message", PromptKind::PressAnyKey, PromptStyle::Info);
  EXPECT_EQ(f.screen.Text(0), L"partial");
  EXPECT_EQ(f.screen.Text(1), L"Title");
  EXPECT_EQ(f.screen.Text(2).substr(0, 7), L"Message");
}

TEST(PromptTest, OtherKindWaitsForNothingAndLeavesMessageRowBlank) {
  ScreenFixture f(40, 10);
  f.screen.arriving = {KeyRelease(L'y')};
  // An unknown kind reads no input, returns false and leaves the message row blank in attribute 7,
  // so only the title shows.
  EXPECT_FALSE(f.handler.ShowPrompt(L"Title", L"Message", static_cast<PromptKind>(7), PromptStyle::Info));
  EXPECT_EQ(f.screen.arriving.size(), 1u);
  EXPECT_EQ(f.screen.Screen(), L"Title");
  EXPECT_EQ(f.screen.AttributeAt(0, 1), 7);
}

struct FlagCase {
  const char* name;
  bool silent;
  bool forced;
  bool answer;
};

class PromptFlagTest : public testing::TestWithParam<FlagCase> {};

TEST_P(PromptFlagTest, AnswersWithoutShowingAnything) {
  const FlagCase& c = GetParam();
  // Each flag row runs on both a screen and a redirected handler. The answer comes back with no
  // cell written, nothing printed, the queued y unread and no scroll. Forced gives Yes even when
  // silent is also set.
  for (const bool redirected : {false, true}) {
    ScreenFixture f(redirected ? ScreenFixture::Redirected() : std::make_unique<MemoryConsole>(40, 10));
    f.handler.silent = c.silent;
    f.handler.forced = c.forced;
    f.screen.arriving = {KeyRelease(L'y')};
    EXPECT_EQ(f.handler.ShowPrompt(L"Title", L"Overwrite?", PromptKind::YesNo, PromptStyle::Warning), c.answer);
    EXPECT_EQ(f.screen.cellWrites, 0);
    EXPECT_EQ(f.screen.plainText, L"");
    EXPECT_EQ(f.screen.arriving.size(), 1u);
    EXPECT_EQ(f.handler.scrolledLines, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PromptFlagTest,
                         testing::Values(FlagCase{"Silent", true, false, false}, FlagCase{"Forced", false, true, true},
                                         FlagCase{"ForcedWinsOverSilent", true, true, true}),
                         [](const testing::TestParamInfo<FlagCase>& info) { return info.param.name; });

// A question nobody sees is answered No; the closing notice keeps its Yes.
TEST(PromptTest, RedirectedOutputPrintsPlainLinesAndAnswersQuestionsNo) {
  // Piped, each prompt prints its title line and then its message with an upper-case mark and no
  // trailing blank, each line ending in CRLF.
  ScreenFixture notice(ScreenFixture::Redirected());
  EXPECT_TRUE(notice.handler.ShowPrompt(L"Cleaning Finished.", L"All done.", PromptKind::PressAnyKey,
                                        PromptStyle::Success));
  EXPECT_EQ(notice.screen.plainText, L"Cleaning Finished.\r\nAll done. [YES]\r\n");

  ScreenFixture question(ScreenFixture::Redirected());
  EXPECT_FALSE(question.handler.ShowPrompt(L"Overwrite?", L"/data/a.doc", PromptKind::YesNo, PromptStyle::Warning));
  EXPECT_EQ(question.screen.plainText, L"Overwrite?\r\n/data/a.doc [NO]\r\n");
}

TEST(PromptTest, ReadKeyReturnsZeroWhenInputIsClosed) {
  ScreenFixture f(40, 10);
  // With the queue empty ReadKey returns 0 instead of waiting; given a press and a release of a,
  // it returns a.
  EXPECT_EQ(f.handler.ReadKey(), 0);
  f.screen.arriving = {KeyPress(L'a'), KeyRelease(L'a')};
  EXPECT_EQ(f.handler.ReadKey(), L'a');
}

}  // namespace

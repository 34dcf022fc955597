/*
 * Tests the loggable items and the writing helpers against a logger that records each Write call.
 * LogHex, LogBoolean, LogHorizontalLine, ConsoleColor and logTime are checked through ToString and
 * GetColor. Streaming plain text always calls Write, while streaming an item skips empty text.
 * Either one throws LoggerException when Write fails. WriteFormatted returns the result of Write,
 * and WriteLogLine sends a whole stamped line in a single Write.
 */
#include "log/loggable_items.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "log/message.h"
#include "log/write_formatted.h"
#include "support/text_shape.h"

namespace {

// Remembers every Write; Open and item streaming are not used here.
class RecordingLogger : public ILogger {
 public:
  bool Open(const std::wstring&) override { return true; }
  // Records the text even when answer is false, so a test can see which write failed.
  bool Write(const std::wstring& text) override {
    writes.push_back(text);
    return answer;
  }
  // Items with empty text never reach Write; a false from Write becomes a LoggerException, as the
  // log's own streaming does.
  ILogger& operator<<(const ILoggable& item) override {
    const std::wstring text = item.ToString();
    if (!text.empty() && !Write(text)) throw LoggerException();
    return *this;
  }
  using ILogger::operator<<;

  std::vector<std::wstring> writes;
  bool answer = true;
};

struct HexCase {
  std::uint64_t value;
  int digits;
  std::wstring text;
};
void PrintTo(const HexCase& c, std::ostream* os) { *os << c.value << "," << c.digits; }

class LogHexTable : public testing::TestWithParam<HexCase> {};

TEST_P(LogHexTable, UpperCaseZeroPaddedToAtLeastTheDigitCount) {
  EXPECT_EQ(LogHex(GetParam().value, GetParam().digits).ToString(), GetParam().text);
}

// 8589934591 is 0x1FFFFFFFF, nine digits, so a count of 8 pads nothing and cuts nothing. A count
// of 100 is capped at 63 digits: 61 zeros and then "1F".
INSTANTIATE_TEST_SUITE_P(Values, LogHexTable,
                         testing::Values(HexCase{16, 8, L"00000010"}, HexCase{8589934591ull, 8, L"1FFFFFFFF"},
                                         HexCase{0, 0, L"0"}, HexCase{0xABCDEFull, 2, L"ABCDEF"},
                                         HexCase{~0ull, 0, L"FFFFFFFFFFFFFFFF"},
                                         // The text holds at most 63 digits; a negative count pads nothing.
                                         HexCase{0x1F, 100, std::wstring(61, L'0') + L"1F"},
                                         HexCase{16, -8, L"10"}));

TEST(LogBoolean, CapitalisedWords) {
  EXPECT_EQ(LogBoolean(true).ToString(), L"True");
  EXPECT_EQ(LogBoolean(false).ToString(), L"False");
}

// Zero and negative lengths both give empty text, so streaming them into a logger calls Write zero
// times.
TEST(LogHorizontalLine, LengthHyphensAndNoneForZero) {
  EXPECT_EQ(LogHorizontalLine(3).ToString(), L"---");
  EXPECT_EQ(LogHorizontalLine(0).ToString(), L"");
  EXPECT_EQ(LogHorizontalLine(-1).ToString(), L"");
  RecordingLogger logger;
  logger << LogHorizontalLine(0);
  EXPECT_TRUE(logger.writes.empty());
}

// Only ConsoleColor carries a colour attribute; other items, such as LogHex, report 0.
TEST(ConsoleColor, CarriesOnlyTheAttribute) {
  const ConsoleColor colour(12);
  EXPECT_EQ(colour.ToString(), L"");
  EXPECT_EQ(colour.GetColor(), 12);
  EXPECT_EQ(LogHex(1, 1).GetColor(), 0);
}

TEST(LogDateTime, TwentyThreeCharacterStamp) {
  const std::wstring text = logTime.ToString();
  EXPECT_TRUE(HasShape(std::string(text.begin(), text.end()), "####.##.## ##:##:##.###"));
}

// Plain text is written even when empty, unlike items. After "b" fails the throw happens at once,
// so "c" is never written.
TEST(LoggerStreaming, PlainTextsAlwaysWriteAndFailureThrows) {
  RecordingLogger logger;
  logger << L"" << std::wstring(L"a") << -42;
  EXPECT_EQ(logger.writes, (std::vector<std::wstring>{L"", L"a", L"-42"}));
  logger.answer = false;
  EXPECT_THROW(logger << L"b" << L"c", LoggerException);
  EXPECT_EQ(logger.writes.back(), L"b");
}

// An empty formatted result skips Write and returns false.
TEST(WriteFormatted, EmptyResultWritesNothing) {
  RecordingLogger logger;
  EXPECT_FALSE(WriteFormatted(logger, L"%ls", L""));
  EXPECT_TRUE(logger.writes.empty());
}

TEST(WriteFormatted, FormatsAndPassesTheWriteResult) {
  RecordingLogger logger;
  EXPECT_TRUE(WriteFormatted(logger, L"%d-%ls\r\n", 7, L"x"));
  EXPECT_EQ(logger.writes, std::vector<std::wstring>{L"7-x\r\n"});
  logger.answer = false;
  // A failed Write shows up as a false return here, not as an exception.
  EXPECT_NO_THROW(EXPECT_FALSE(WriteFormatted(logger, L"y")));
}

// A 1000-character result is refused whole: nothing is written, not even a shortened part.
TEST(WriteFormatted, TextBeyondTheBufferIsRefused) {
  RecordingLogger logger;
  EXPECT_FALSE(WriteFormatted(logger, L"%ls", std::wstring(1000, L'x').c_str()));
  EXPECT_TRUE(logger.writes.empty());
}

struct LineCase {
  Severity severity;
  const char* shape;
};

class LogLineWrites : public testing::TestWithParam<LineCase> {};

// A line reaches the log in one write, so a reader never sees half of it.
TEST_P(LogLineWrites, WholeLineInOneWrite) {
  RecordingLogger logger;
  WriteLogLine(logger, GetParam().severity, L"Cleaned [a]");
  ASSERT_EQ(logger.writes.size(), 1u);
  const std::wstring& line = logger.writes[0];
  EXPECT_TRUE(HasShape(std::string(line.begin(), line.end()), GetParam().shape));
}

// Plain lines have no prefix; Info and Error lines get "INFO: " and "ERROR: " after the dash.
INSTANTIATE_TEST_SUITE_P(Severities, LogLineWrites,
                         testing::Values(LineCase{Severity::Plain, "[####.##.## ##:##:##.###] - Cleaned [a]\r\n"},
                                         LineCase{Severity::Info, "[####.##.## ##:##:##.###] - INFO: Cleaned [a]\r\n"},
                                         LineCase{Severity::Error, "[####.##.## ##:##:##.###] - ERROR: Cleaned [a]\r\n"}));

}  // namespace

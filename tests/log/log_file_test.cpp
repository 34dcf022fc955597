/*
 * Tests LogFile, which writes the log as UTF-16LE text. Open creates a new file that starts with
 * the byte order mark, and refuses any name that already exists in any form. Text streamed in or
 * passed to WriteLogLine is encoded by EncodeUtf16Le and grows the file as it goes. Colour items
 * write nothing, and a closed log throws LoggerException on text. A second Open switches the log
 * to the new file, and a failed Open leaves the log closed.
 */
#include "log/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "log/loggable_items.h"
#include "log/message.h"
#include "platform/durable_file.h"
#include "platform/text.h"
#include "support/run_log_capture.h"
#include "support/temp_dir.h"
#include "support/text_shape.h"

namespace {

// Native path to the wide form that LogFile::Open takes.
std::wstring Wide(const std::filesystem::path& path) { return platform::FromNative(path.string()); }

// UTF-16LE bytes of plain ASCII text.
std::string Utf16(const std::string& ascii) {
  // Puts a zero byte after each character, which is correct only for characters below 0x80: "Ab"
  // gives 41 00 62 00.
  std::string out;
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// FF FE, the UTF-16LE byte order mark.
const std::string kBom = "\xFF\xFE";

class LogFileTest : public testing::Test {
 protected:
  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
  TempDir dir_;
  LogFile log_;
};

TEST_F(LogFileTest, FreshLogHoldsOnlyTheByteOrderMark) {
  ASSERT_TRUE(log_.Open(Wide(Path("a.log"))));
  EXPECT_EQ(ReadBytes(Path("a.log")), kBom);
}

// In a folder others write, whatever holds the name already may be another
// user's file (who would read the log) or a link to a file elsewhere (which
// the log would empty): the name is refused, never written into.
TEST_F(LogFileTest, NameTakenByAnythingIsNeverWrittenInto) {
  // The one file that the links point at; it must keep its bytes through every refused Open.
  WriteBytes(Path("victim"), "precious");
  WriteBytes(Path("planted.log"), "someone else's file");
  // A hard link and the file it points to are the same file, so writing here would overwrite
  // "victim".
  std::filesystem::create_hard_link(Path("victim"), Path("hardlink.log"));
  std::filesystem::create_symlink(Path("victim"), Path("live.log"));
  // A dangling link: an Open that followed it would create "nowhere".
  std::filesystem::create_symlink(Path("nowhere"), Path("dangling.log"));
  std::filesystem::create_directory(Path("folder.log"));
  for (const char* name : {"planted.log", "hardlink.log", "live.log", "dangling.log", "folder.log"}) {
    SCOPED_TRACE(name);
    // Each form fails the same way, and the error must read as "name taken" rather than as some
    // other failure.
    EXPECT_FALSE(log_.Open(Wide(Path(name))));
    EXPECT_TRUE(platform::LastErrorWasNameTaken());
  }
  EXPECT_EQ(ReadBytes(Path("victim")), "precious");
  EXPECT_EQ(ReadBytes(Path("planted.log")), "someone else's file");
  // Proves the dangling link was not followed into creating its target.
  EXPECT_FALSE(std::filesystem::exists(Path("nowhere")));
}

TEST_F(LogFileTest, BeginLineIsSeventyTwoBytes) {
  ASSERT_TRUE(log_.Open(Wide(Path("a.log"))));
  WriteLogLine(log_, Severity::Plain, L"Begin");
  const std::string bytes = ReadBytes(Path("a.log"));
  // 2 bytes of mark plus 35 characters at 2 bytes each: the 25-character bracketed stamp, " - ",
  // "Begin" and CR LF.
  ASSERT_EQ(bytes.size(), 72u);
  const std::vector<std::string> lines = DecodeLogLines(bytes);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(HasShape(lines[0], "[####.##.## ##:##:##.###] - Begin")) << lines[0];
  EXPECT_EQ(bytes.substr(bytes.size() - 4), Utf16("\r\n"));
}

TEST_F(LogFileTest, EachWriteGrowsTheFileByTwoBytesPerUnit) {
  ASSERT_TRUE(log_.Open(Wide(Path("a.log"))));
  // L"e\0f" passed as a pointer stops at its null, so only "e" is written. The std::wstring built
  // with length 3 keeps its embedded null, which is written as 00 00.
  log_ << L"ab" << std::wstring(L"c\0d", 3) << L"e\0f";
  EXPECT_EQ(ReadBytes(Path("a.log")), kBom + Utf16("ab") + Utf16(std::string("c\0d", 3)) + Utf16("e"));
}

struct EncodingCase {
  const char* name;
  std::wstring text;
  std::string bytes;
};
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class LogEncoding : public testing::TestWithParam<EncodingCase> {};

TEST_P(LogEncoding, WritesUtf16LittleEndian) { EXPECT_EQ(EncodeUtf16Le(GetParam().text), GetParam().bytes); }

INSTANTIATE_TEST_SUITE_P(
    Texts, LogEncoding,
    testing::Values(EncodingCase{"Ascii", L"Ab", Utf16("Ab")},
                    EncodingCase{"Bmp", std::wstring{wchar_t(0xE9), wchar_t(0x20AC)}, std::string("\xE9\x00\xAC\x20", 4)},
                    EncodingCase{"AboveBmpIsSurrogatePair", std::wstring{wchar_t(0x1F600)}, std::string("\x3D\xD8\x00\xDE", 4)},
                    EncodingCase{"UndecodableByteIsVisible", platform::FromNative("a\x80"), Utf16("a\\x80")},
                    EncodingCase{"LoneSurrogateIsReplaced", std::wstring{wchar_t(0xD800)}, "\xFD\xFF"},
                    EncodingCase{"BeyondUnicodeIsReplaced", std::wstring{wchar_t(0x110000)}, "\xFD\xFF"}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return info.param.name; });

TEST_F(LogFileTest, NonBmpTextAndBadNameBytesReachTheFile) {
  ASSERT_TRUE(log_.Open(Wide(Path("a.log"))));
  log_ << std::wstring{wchar_t(0x1F600)} << platform::FromNative("\xFF");
  EXPECT_EQ(ReadBytes(Path("a.log")), kBom + std::string("\x3D\xD8\x00\xDE", 4) + Utf16("\\xFF"));
}

TEST_F(LogFileTest, ClosedLogTakesColoursButRefusesText) {
  // A colour carries no text, so even a closed log accepts it. Text, including empty text and
  // numbers, throws instead.
  EXPECT_NO_THROW(log_ << ConsoleColor(12));
  EXPECT_THROW(log_ << L"", LoggerException);
  EXPECT_THROW(log_ << std::wstring(L"text"), LoggerException);
  EXPECT_THROW(log_ << 5, LoggerException);
  // Write reports failure on a closed log by returning false rather than throwing.
  EXPECT_FALSE(log_.Write(L""));
}

TEST_F(LogFileTest, ColourIntoOpenLogWritesNothing) {
  ASSERT_TRUE(log_.Open(Wide(Path("a.log"))));
  // Both items have empty text, so only the mark stays in the file.
  log_ << ConsoleColor(12) << LogHorizontalLine(0);
  EXPECT_EQ(ReadBytes(Path("a.log")), kBom);
}

TEST_F(LogFileTest, SecondOpenKeepsTheFirstFile) {
  ASSERT_TRUE(log_.Open(Wide(Path("first.log"))));
  log_ << L"one";
  ASSERT_TRUE(log_.Open(Wide(Path("second.log"))));
  log_ << L"two";
  EXPECT_EQ(ReadBytes(Path("first.log")), kBom + Utf16("one"));
  EXPECT_EQ(ReadBytes(Path("second.log")), kBom + Utf16("two"));
}

TEST_F(LogFileTest, FailedOpenClosesTheLog) {
  ASSERT_TRUE(log_.Open(Wide(Path("first.log"))));
  std::filesystem::create_directory(Path("dir"));
  // A directory name is refused, and the refusal closes the first log as well, so "lost" has
  // nowhere to go and first.log keeps only its mark.
  EXPECT_FALSE(log_.Open(Wide(Path("dir"))));
  EXPECT_FALSE(log_.IsOpen());
  EXPECT_THROW(log_ << L"lost", LoggerException);
  EXPECT_EQ(ReadBytes(Path("first.log")), kBom);
}

}  // namespace

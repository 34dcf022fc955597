/*
 * Tests the command-line layer above the cleaner: ParseStandardOptions turns /s, /f, /d and /n
 * into bits of RunOptions::flags, keeps every other argument in order and reports whether usage
 * was asked for. ShowUsage prints the help text. Each enabled mode is logged once as a warning,
 * and the block of warnings is framed by two rules of 80 dashes and followed by an empty line. A
 * last test reruns the binary under a name holding a control character to check that the name is
 * shown without it.
 */
#include "cli/run_options.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "app/module_name.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "log/printable.h"
#include "platform/text.h"
#include "support/process_runner.h"
#include "support/run_log_capture.h"
#include "support/temp_dir.h"

namespace {

const std::string kLogRule(80, '-');

struct SwitchCase {
  const char* name;
  std::vector<std::wstring> arguments;  // after the program name
  // Expected bits: s is 1, f is 2, d is 4 and n is 8, so /n together with /s gives 9.
  std::uint32_t flags;
  std::list<std::wstring> left;
  bool usage;
  std::vector<std::string> warnings;  // log bodies between the two rules
};

class StandardSwitches : public testing::TestWithParam<SwitchCase> {};

TEST_P(StandardSwitches, SetFlagsLeaveArgumentsAndWarn) {
  const SwitchCase& c = GetParam();
  RunLogCapture log;
  RunOptions options;
  // ParseStandardOptions takes the first entry as the program name, so each row's arguments are
  // put after one.
  std::vector<std::wstring> arguments{L"vaultmoth-cleaner"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

  EXPECT_EQ(ParseStandardOptions(options, arguments), c.usage);
  EXPECT_EQ(options.flags, c.flags);
  EXPECT_EQ(options.arguments, c.left);

  std::vector<std::string> expectedLog;
  // Warnings come in the fixed order silent, forced, debug, no-cleaning whatever the order of the
  // switches, and no block at all is logged when no mode is set.
  if (!c.warnings.empty()) {
    expectedLog.push_back(kLogRule);
    for (const std::string& warning : c.warnings) expectedLog.push_back("WARNING: " + warning);
    expectedLog.push_back(kLogRule);
    expectedLog.push_back("");
  }
  EXPECT_EQ(log.Bodies(), expectedLog);
}

// Letters match in either case. A dash switch uses only its first letter, so -debug sets debug and
// -file.doc sets forced, while a slash switch must be a single letter, so /debug is kept as a
// path. Help switches set usage but stay in the list. The first "--" stops switch handling and,
// unlike in the cleaner, stays in the list.
INSTANTIATE_TEST_SUITE_P(
    Table, StandardSwitches,
    testing::Values(
        SwitchCase{"NoArguments", {}, 0, {}, false, {}},
        SwitchCase{"SilentAndForced", {L"/S", L"/f"}, 3, {}, false, {"SilentMode Enabled", "ForcedMode Enabled"}},
        SwitchCase{"WarningsInFixedOrder", {L"/n", L"/s"}, 9, {}, false,
                   {"SilentMode Enabled", "NoCleaningMode Enabled"}},
        SwitchCase{"AllFour", {L"-d", L"-N", L"-F", L"-s"}, 15, {}, false,
                   {"SilentMode Enabled", "ForcedMode Enabled", "DebugMode Enabled", "NoCleaningMode Enabled"}},
        SwitchCase{"RepeatedSwitchWarnsOnce", {L"/s", L"/s"}, 1, {}, false, {"SilentMode Enabled"}},
        SwitchCase{"HelpStaysInList", {L"/?", L"docs"}, 0, {L"/?", L"docs"}, true, {}},
        SwitchCase{"HelpWithMode", {L"/H", L"/d"}, 4, {L"/H"}, true, {"DebugMode Enabled"}},
        SwitchCase{"UnknownAndLoneDash", {L"/x", L"-", L"/"}, 0, {L"/x", L"-", L"/"}, false, {}},
        SwitchCase{"DashFormReadsFirstLetterOnly", {L"-debug"}, 4, {}, false, {"DebugMode Enabled"}},
        SwitchCase{"DashHelpWithMoreLetters", {L"-hx"}, 0, {L"-hx"}, true, {}},
        SwitchCase{"DashNamedTargetIsASwitch", {L"-file.doc"}, 2, {}, false, {"ForcedMode Enabled"}},
        SwitchCase{"LongSlashWordIsAPath", {L"/debug", L"/hx", L"/srv/data"}, 0,
                   {L"/debug", L"/hx", L"/srv/data"}, false, {}},
        SwitchCase{"DashH", {L"-h"}, 0, {L"-h"}, true, {}},
        SwitchCase{"DoubleDashHelp", {L"--help"}, 0, {L"--help"}, true, {}},
        SwitchCase{"DoubleDashOtherIsKept", {L"--silent"}, 0, {L"--silent"}, false, {}},
        SwitchCase{"DoubleDashEndsTheSwitches", {L"/s", L"--", L"-f.doc", L"/n", L"--"}, 1,
                   {L"--", L"-f.doc", L"/n", L"--"}, false, {"SilentMode Enabled"}},
        SwitchCase{"CleanerSwitchesPassOn", {L"/k", L"3", L"/a", L"/tmp/x"}, 0, {L"/k", L"3", L"/a", L"/tmp/x"},
                   false, {}}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST(StandardSwitches, ProgramNameAloneAsksNothing) {
  RunLogCapture log;
  RunOptions options;
  // The flags are preset so the test shows that the parse clears them rather than only adding
  // bits.
  options.flags = 5;
  EXPECT_FALSE(ParseStandardOptions(options, {L"vaultmoth-cleaner"}));
  EXPECT_EQ(options.flags, 0u);
  EXPECT_TRUE(log.Bodies().empty());
}

TEST(Usage, TextIsExactOnConsoleAndInLog) {
  RunLogCapture log;
  VaultmothQCleaner cleaner;
  // The usage line names the program by its module file name, made printable and converted to the
  // native encoding.
  const std::string program = platform::ToNative(Printable(ModuleFileName()));
  ASSERT_FALSE(program.empty());
  const std::vector<std::string> lines = {
      "",
      "Usage:",
      program + " [options] <filename(s) or directory name(s)>",
      "",
      "Options:",
      "  /s - Silent mode.",
      "  /f - Forced clean.",
      "  /d - Debug mode.",
      "  /n - Only list files for cleaning (don't clean).",
      "  /h or /? - Show usage.",
      "",
      "  /a - detect key for encrypting; put some encoded files (best doc(x) or xls(x) files) in one directory; "
      "start with *'s keys",
      "  /b - use external keyfile \"decoder.keys\"",
      "  /k [num] - use key",
      "  /x - choose the stored key for each file by its extension",
      "  /r [file] - write a JSON Lines report of the run to file",
      "",
  };

  // ShowUsage writes the same lines to standard output and to the log, so stdout is captured to
  // compare both.
  testing::internal::CaptureStdout();
  ShowUsage(cleaner);
  const std::string console = testing::internal::GetCapturedStdout();

  EXPECT_EQ(log.Bodies(), lines);
  std::string expectedConsole;
#ifdef _WIN32
  const char* lineEnd = "\r\n";
#else
  const char* lineEnd = "\n";  // piped lines end as POSIX tools expect
#endif
  // Each console line ends with CRLF on Windows and LF elsewhere.
  for (const std::string& line : lines) expectedConsole += line + lineEnd;
  EXPECT_EQ(console, expectedConsole);
}

// The program's own name is shown like any other name: a control character
// in it cannot reach the terminal or the log.
TEST(Usage, ProgramNameWithControlCharacterIsShownSafely) {
  TempDir dir;
  const auto renamed = dir / "cli\x1b[31mtests";
  // The running test binary is copied under that name through the /proc/self/exe link.
  std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe"), renamed);
  ProcessOptions options;
  options.executable = renamed;
  // Only the exact-text usage test runs in the copy, so the program name it prints is the renamed
  // one.
  const ProcessResult run = RunProcess({"--gtest_filter=Usage.TextIsExactOnConsoleAndInLog"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The child must pass, and no ESC byte may reach its output.
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
}

}  // namespace

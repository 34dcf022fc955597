/*
 * Tests RunWithRunLog, which opens a run log in the current directory, frames the callback's run
 * between "Begin" and "End" lines and turns any throw, or any failure to write those lines, into
 * exit code 255. It also runs the built program as a child process to check the log's name and
 * bytes. EntryTest moves into a fresh temporary directory for each test, so each test's log lands
 * there and FindRunLog can find it. The fatal cases are one parameterized test over four kinds of
 * throw. The broken-log cases make writes fail either by reopening the global runLog on a
 * directory or by a file size limit in a forked child.
 */
#include "app/entry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "app/module_name.h"
#include "log/log_file.h"
#include "log/message.h"
#include "platform/text.h"
#include "support/process_runner.h"
#include "support/run_log_capture.h"
#include "support/temp_dir.h"
#include "support/text_shape.h"

namespace {

namespace fs = std::filesystem;

// The exact body that every fatal path writes before "End (crash)", spelled as the program writes
// it.
const std::string kFatalLine = "ERROR: Fatal error occured, consult support.";

// Compares only what LineBody keeps of each decoded line, so the tests ignore everything on a line
// but its body.
std::vector<std::string> LogBodies(const fs::path& log) {
  std::vector<std::string> bodies;
  for (const std::string& line : DecodeLogLines(ReadBytes(log))) bodies.push_back(LineBody(line));
  return bodies;
}

// Not recursive, and the order is whatever directory_iterator yields, so callers compare counts
// and names, never positions.
std::vector<fs::path> LogsIn(const fs::path& directory) {
  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() == ".log") logs.push_back(entry.path());
  }
  return logs;
}

// Leaves the run log in a state where every write fails.
void BreakRunLog() {
  // Because EntryTest has moved into a fresh temporary directory, this creates the directory
  // there, and Open on a directory must fail.
  const fs::path directory = fs::current_path() / "not-a-file";
  fs::create_directory(directory);
  ASSERT_FALSE(runLog.Open(platform::FromNative(directory.string())));
}

// The entry point opens its log in the current directory.
class EntryTest : public testing::Test {
 protected:
  // Saves the working directory and then changes it. TearDown restores it, so later tests in this
  // process are not left inside a removed temporary directory.
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(previous_); }

  // Uses EXPECT rather than ASSERT, so a missing log records a failure and returns an empty path
  // that the caller's own checks then fail on.
  fs::path TheLog() const {
    const fs::path log = FindRunLog(dir_.path());
    EXPECT_FALSE(log.empty());
    return log;
  }

  TempDir dir_;
  fs::path previous_;
};

TEST_F(EntryTest, NormalRunIsFramedAndReturnsTheRunResult) {
  const std::vector<std::wstring> given{L"prog", L"/s"};
  std::vector<std::wstring> seen;
  // When nothing throws, the callback receives the arguments unchanged and its return value, 7
  // here, becomes the result.
  const int result = RunWithRunLog(given, [&](const std::vector<std::wstring>& arguments) {
    seen = arguments;
    LogLine(Severity::Info, L"working");
    return 7;
  });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(seen, given);
  const fs::path log = TheLog();
  // The expected name is the executable's file name, an underscore, the date-time stamp, a dot,
  // this process id and ".log", as LogFileStamp is checked in module_name_test.
  const std::string shape = platform::ToNative(ModuleFileName()) + "_########.######." + std::to_string(::getpid()) + ".log";
  EXPECT_TRUE(HasShape(log.filename().string(), shape)) << log;
  EXPECT_EQ(LogBodies(log), (std::vector<std::string>{"Begin", "INFO: working", "End"}));
}

struct FatalCase {
  const char* name;
  void (*run)();
};
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class EntryFatal : public EntryTest, public testing::WithParamInterface<FatalCase> {};

// Whatever the callback throws, the log keeps the line written before the throw, then kFatalLine,
// then "End (crash)", in that order.
TEST_P(EntryFatal, EndsWithCrashLineAnd255) {
  const int result = RunWithRunLog({}, [](const std::vector<std::wstring>&) {
    LogLine(Severity::Plain, L"started");
    GetParam().run();
    return 0;
  });
  EXPECT_EQ(result, 255);
  EXPECT_EQ(LogBodies(TheLog()), (std::vector<std::string>{"Begin", "started", kFatalLine, "End (crash)"}));
}

// The four cases are the program's own LoggerException, std::bad_alloc, another std::exception
// type and an int. Because of the int, the wrapper must catch a value that is not an exception
// class at all.
INSTANTIATE_TEST_SUITE_P(
    Exceptions, EntryFatal,
    testing::Values(FatalCase{"LoggerException", [] { throw LoggerException(); }},
                    FatalCase{"OutOfMemory", [] { throw std::bad_alloc(); }},
                    FatalCase{"RuntimeError", [] { throw std::runtime_error("x"); }},
                    FatalCase{"NotAnException", [] { throw 42; }}),
    [](const testing::TestParamInfo<FatalCase>& info) { return info.param.name; });

// When the log itself is gone the fatal path cannot write its lines, but it
// must neither throw nor return anything but 255.
TEST_F(EntryTest, FatalPathWithBrokenLogStillReturns255) {
  // "Begin" is written before the log breaks, so the fatal lines cannot be written and "Begin" is
  // the only line that survives.
  const int result = RunWithRunLog({}, [](const std::vector<std::wstring>&) -> int {
    BreakRunLog();
    throw LoggerException();
  });
  EXPECT_EQ(result, 255);
  EXPECT_EQ(LogBodies(TheLog()), std::vector<std::string>{"Begin"});
}

// The callback returns 0 normally. The failed "End" write alone turns the result into 255.
TEST_F(EntryTest, FailingEndLineTakesTheFatalPath) {
  const int result = RunWithRunLog({}, [](const std::vector<std::wstring>&) {
    BreakRunLog();
    return 0;
  });
  EXPECT_EQ(result, 255);
}

// A log that opens but cannot take the "Begin" line (file size limit reached)
// must end in the fatal path, not escape the entry point.
TEST_F(EntryTest, FailingBeginLineTakesTheFatalPath) {
  // Forks so that the size limit and the ignored SIGXFSZ affect only the child. With the signal
  // ignored, a write past the limit fails with an error instead of killing the process. A limit of
  // 2 lets the file take its first two bytes but not "Begin".
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{2, 2};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(RunWithRunLog({}, [](const std::vector<std::wstring>&) { return 7; }));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // If the child had been killed by a signal, its number appears here.
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(ReadBytes(TheLog()), "\xFF\xFE");
}

// The built program, run as a real process.
TEST(CleanerProcess, NoArgumentsWritesOneFramedLogAndShowsUsage) {
  TempDir dir;
  const ProcessResult run = RunProcess({}, ProcessOptions{dir.path(), {}, {}, {}});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  const fs::path log = FindRunLog(dir.path());
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(HasShape(log.filename().string(), "vaultmoth-cleaner_########.######.+.log")) << log;
  const std::string bytes = ReadBytes(log);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(bytes.size() % 2, 0u);
  const std::vector<std::string> bodies = LogBodies(log);
  ASSERT_GE(bodies.size(), 2u);
  EXPECT_EQ(bodies.front(), "Begin");
  EXPECT_EQ(bodies.back(), "End");
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4));
}

// The stamp ends with the process id, so two runs in the same second still get different names.
TEST(CleanerProcess, TwoRunsGetDifferentLogNames) {
  TempDir dir;
  RunProcess({}, ProcessOptions{dir.path(), {}, {}, {}});
  RunProcess({}, ProcessOptions{dir.path(), {}, {}, {}});
  const std::vector<fs::path> logs = LogsIn(dir.path());
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_NE(logs[0].filename(), logs[1].filename());
}

// A copy of the program under `directory`, readable and runnable by anyone.
fs::path CopyProgram(const fs::path& directory, const std::string& name) {
  // Group and others may read and enter the directory, so a child running as another user can
  // reach the copy.
  fs::permissions(directory, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  const fs::path copy = directory / name;
  fs::copy_file(CleanerExecutable(), copy);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy;
}

// The log's prefix follows the file that was actually run.
TEST(CleanerProcess, LogIsNamedAfterTheExecutableFile) {
  TempDir dir;
  const fs::path program = CopyProgram(dir.path(), "other.tool");
  const ProcessResult run = RunProcess({}, ProcessOptions{dir.path(), program, {}, {}});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  const fs::path log = FindRunLog(dir.path());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.filename().string().rfind("other.tool_", 0), 0u) << log;
}

// Root ignores permissions, so the child drops to an unprivileged user in a
// directory that user cannot write.
TEST(CleanerProcess, ReadOnlyDirectoryGivesOneLineAndExitZero) {
  // The directory is readable but not writable by others, so the program running as nobody cannot
  // create its log. It prints one line and still exits 0.
  TempDir dir;
  const fs::path program = CopyProgram(dir.path(), "vaultmoth-cleaner");
  const ProcessResult run = RunProcess(
      {}, ProcessOptions{dir.path(), program, {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}, {}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "Couldn't create logfile!\n");
  EXPECT_TRUE(LogsIn(dir.path()).empty());
}

}  // namespace

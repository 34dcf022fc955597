// Faults in the middle of a clean: the encrypted input must stay intact under
// its name and nothing half-written may sit under the output name.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/cleaning_fixture.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

void ExpectNothingLeftBut(const fs::path& directory, const std::vector<std::string>& names) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(directory)) found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

TEST_F(CleaningTest, NoSpaceLeftKeepsTheInputAndLeavesNoOutput) {
  const fs::path encrypted = Encrypt(kXorOddHeader, "big.bin", PlainContent(3000000, 11));
  const std::string before = ReadBytes(encrypted);
  // Writes past 1 MB fail as on a full disk; the run log is tiny.
  ProcessOptions options;
  options.prefix = {"prlimit", "--fsize=1000000", "--"};
  const ProcessResult run = Clean({"/s", "/k", std::to_string(kXorOddHeader), encrypted.string()}, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(encrypted), before));
  ExpectNothingLeftBut(work_.path(), {"big.bin.lkd"});
  EXPECT_TRUE(LogHas("ERROR: Can't write file [" + (work_ / "big.bin").string() + "]"));
  EXPECT_TRUE(LogHas("INFO: Not cleaned [" + encrypted.string() + "]"));
}

TEST_F(CleaningTest, UnwritableDirectoryKeepsTheInput) {
  const fs::path encrypted = Encrypt(kAes128, "e.doc", PlainContent(20000, 12));
  const std::string before = ReadBytes(encrypted);
  fs::permissions(work_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(logs_.path(), fs::perms::all);
  ProcessOptions options;
  options.prefix = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  const ProcessResult run = Clean({"/s", "/k", std::to_string(kAes128), encrypted.string()}, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(encrypted), before));
  ExpectNothingLeftBut(work_.path(), {"e.doc.kx9"});
  EXPECT_TRUE(LogHas("ERROR: Not cleaned [" + encrypted.string() + "], can't create file [" +
                     (work_ / "e.doc").string() + "]"));
}

TEST_F(CleaningTest, OutputNameHeldByADirectoryKeepsTheInput) {
  const fs::path encrypted = Encrypt(kAes128, "f.doc", PlainContent(20000, 13));
  fs::create_directory(work_ / "f.doc");
  const std::string before = ReadBytes(encrypted);
  Clean({"/f", "/k", std::to_string(kAes128), encrypted.string()});
  EXPECT_TRUE(SameBytes(ReadBytes(encrypted), before));
  EXPECT_TRUE(fs::is_directory(work_ / "f.doc"));
  ExpectNothingLeftBut(work_.path(), {"f.doc", "f.doc.kx9"});
}

// Starts the cleaner on `encrypted` (standard output to the null device) and
// waits until it has begun writing its output, or has already finished (left
// unreaped, so that the caller sees how it ended and can try again); its
// process id, or -1 when it never got that far.
pid_t StartWritingCleaner(const fs::path& cleaner, const fs::path& logs, const fs::path& encrypted, int key) {
  const pid_t child = StartProcess({cleaner.string(), "/s", "/k", std::to_string(key), encrypted.string()}, logs);
  if (child < 0) return -1;
  for (int i = 0; i < 2000; ++i) {
    for (const auto& entry : fs::directory_iterator(encrypted.parent_path())) {
      if (entry.path().extension() == ".partial" && fs::file_size(entry.path()) > 0) return child;
    }
    siginfo_t ended{};
    if (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == child) {
      return child;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

// Puts a file that a run cleaned before it could be stopped back as it was.
void UndoClean(const fs::path& encrypted, const fs::path& output) {
  fs::remove(output);
  fs::rename(encrypted.string() + ".backup_by_ovex", encrypted);
}

TEST_F(CleaningTest, KilledMidFileLeavesTheInputAndNoOutput) {
  const fs::path encrypted = Encrypt(kTea64, "huge.bin", PlainContent(64000000, 14, false));
  const std::string before = ReadBytes(encrypted);
  int status = 0;
  // A run that finished before the kill proves nothing: try again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const pid_t child = StartWritingCleaner(cleaner_, logs_.path(), encrypted, kTea64);
    ASSERT_GT(child, 0) << "the cleaner never started writing";
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) break;
    UndoClean(encrypted, work_ / "huge.bin");
  }
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(SameBytes(ReadBytes(encrypted), before));
  EXPECT_FALSE(fs::exists(work_ / "huge.bin"));
}

// An interrupt, a request to terminate or a hang-up in the middle of a file:
// its temporary output goes, the input stays, the log says how the run ended.
TEST_F(CleaningTest, InterruptedMidFileRemovesItsTemporaryOutput) {
  const fs::path encrypted = Encrypt(kTea64, "big.bin", PlainContent(48000000, 15, false));
  const std::string before = ReadBytes(encrypted);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    int status = 0;
    // A run that finished before the signal came proves nothing: put the
    // file back and try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      for (const auto& entry : fs::directory_iterator(logs_.path())) fs::remove(entry.path());
      const pid_t child = StartWritingCleaner(cleaner_, logs_.path(), encrypted, kTea64);
      ASSERT_GT(child, 0) << "the cleaner never started writing";
      ::kill(child, signal);
      ::waitpid(child, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) break;
      UndoClean(encrypted, work_ / "big.bin");
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    ExpectNothingLeftBut(work_.path(), {"big.bin.locked"});
    EXPECT_TRUE(SameBytes(ReadBytes(encrypted), before));
    const std::vector<std::string> bodies = LogBodies();
    ASSERT_FALSE(bodies.empty());
    EXPECT_EQ(bodies.back(), "End (interrupted)");
  }
}

// SIGKILL between the steps of a batch commit. At the first rename into place
// (the data already flushed) no output has its name yet; at the first move
// aside every output is whole under its name. Every input stays whole.
TEST_F(CleaningTest, KilledBetweenTheStepsOfABatchCommit) {
  ASSERT_EQ(std::system("command -v strace >/dev/null"), 0) << "strace is needed (scripts/install-deps.sh)";
  const auto [plains, inputs] = EncryptThreeSmallFiles("f", 5000, 90);
  // The three files make one batch: renames into place, then moves to a
  // backup name, all renameat2 (neither replaces a name that appeared).
  struct Step {
    const char* what;
    const char* when;
    bool outputsInPlace;
  };
  for (const Step step : {Step{"first rename into place", "1", false}, Step{"first move aside", "4", true}}) {
    SCOPED_TRACE(step.what);
    ProcessOptions options;
    options.prefix = {"strace", "-f", "-o", "/dev/null", "-e",
                      std::string("inject=renameat2:error=EIO:signal=SIGKILL:when=") + step.when};
    const ProcessResult run = Clean({"/s", "/k", std::to_string(kXorNoHeader), work_.path().string()}, options);
    EXPECT_NE(run.exitCode, 0) << run.output;
    for (int i = 0; i < 3; ++i) {
      const fs::path output = work_ / ("f" + std::to_string(i) + ".dat");
      EXPECT_TRUE(SameBytes(ReadBytes(output.string() + ".xqz"), inputs[i])) << i;
      if (step.outputsInPlace) {
        EXPECT_TRUE(SameBytes(ReadBytes(output), plains[i])) << i;
      } else {
        EXPECT_FALSE(fs::exists(output)) << i;
      }
    }
    for (const auto& entry : fs::directory_iterator(work_.path())) {
      if (entry.path().extension() != ".xqz") fs::remove(entry.path());
    }
  }
}

}  // namespace

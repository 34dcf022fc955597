// The process around a run: broken pipes and closed standard descriptors.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/cleaning_fixture.h"
#include "support/run_log_capture.h"

namespace fs = std::filesystem;

namespace {

// Runs the cleaner with its standard output (and error) prepared by `setUp`
// in the child; the exit status as waitpid gives it.
template <typename SetUp>
int RunWith(const fs::path& cleaner, const fs::path& directory, const std::vector<std::string>& arguments,
            SetUp setUp) {
  std::vector<std::string> argv = {cleaner.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    setUp();
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

class ProcessTest : public CleaningTest {
 protected:
  // Three files to clean, so that the run goes on writing after its first lines.
  void MakeFiles() {
    for (int i = 0; i < 3; ++i) {
      const std::string name = "note" + std::to_string(i) + ".dat";
      plains_.push_back(PlainContent(4000, 60 + i));
      Encrypt(test_keys::kXorNoHeader, name, plains_.back());
    }
  }
  void ExpectAllCleaned() {
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(SameBytes(ReadBytes(work_ / ("note" + std::to_string(i) + ".dat")), plains_[i])) << i;
    }
  }
  std::vector<std::string> plains_;
};

// A reader that has gone away (`... | head -1`) must not end the run.
TEST_F(ProcessTest, ClosedPipeOnOutputDoesNotStopTheRun) {
  MakeFiles();
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  ::close(pipe[0]);
  const int status = RunWith(cleaner_, logs_.path(), {"/s", "/k", "0", work_.path().string()}, [&] {
    ::dup2(pipe[1], 1);
    ::dup2(pipe[1], 2);
  });
  ::close(pipe[1]);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ExpectAllCleaned();
  EXPECT_EQ(LogBodies().back(), "End");
}

// Started with standard output and error closed: the run log must not take
// their numbers and receive console text.
TEST_F(ProcessTest, ClosedStandardOutputLeavesTheLogClean) {
  MakeFiles();
  const int status = RunWith(cleaner_, logs_.path(), {"/s", "/k", "0", work_.path().string()}, [] {
    ::close(1);
    ::close(2);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ExpectAllCleaned();
  const std::string bytes = ReadBytes(FindRunLog(logs_.path()));
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  for (const std::string& line : DecodeLogLines(bytes)) EXPECT_EQ(line.rfind("[", 0), 0u) << line;
  EXPECT_EQ(LogBodies().back(), "End");
}

}  // namespace

// Faults in the middle of a clean: the encrypted input must stay intact under
// its name and nothing half-written may sit under the output name.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

TEST_F(CleaningTest, KilledMidFileLeavesTheInputAndNoOutput) {
  const fs::path encrypted = Encrypt(kTea64, "huge.bin", PlainContent(200000000, 14, false));
  const std::string before = ReadBytes(encrypted);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(logs_.path().c_str()) != 0) ::_exit(127);
    const std::string exe = cleaner_.string();
    const std::string key = std::to_string(kTea64);
    ::execl(exe.c_str(), exe.c_str(), "/s", "/k", key.c_str(), encrypted.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Wait until the cleaner has started writing its output, then kill it.
  bool writing = false;
  for (int i = 0; i < 2000 && !writing; ++i) {
    for (const auto& entry : fs::directory_iterator(work_.path())) {
      if (entry.path().extension() == ".partial" && fs::file_size(entry.path()) > 0) writing = true;
    }
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(writing) << "the cleaner never started writing";
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(SameBytes(ReadBytes(encrypted), before));
  EXPECT_FALSE(fs::exists(work_ / "huge.bin"));
}

}  // namespace

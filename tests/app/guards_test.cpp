/*
 * Tests the process guards: the mapping of a version record to a release mask under the Windows
 * and Linux kernel tables, the parsing of kernel release strings, the query of the running kernel,
 * the WOW64 check and the single-instance lock. The lock tests copy a helper program under chosen
 * file names, because the lock is named after the executable's file name. HoldingProcess starts a
 * copy in "hold" mode, waits for its "held" line and keeps it alive until killed. Probe runs
 * another copy and returns its exit code: 6 when the lock is held, 0 when it is free.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/process_guards.h"
#include "platform/instance_lock.h"
#include "platform/posix/kernel_release.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace {

// Fills only the three fields the mask functions are tested on; every other field keeps its
// default.
OsVersionInfoEx Info(std::uint32_t major, std::uint32_t minor, std::uint8_t productType) {
  OsVersionInfoEx info;
  info.dwMajorVersion = major;
  info.dwMinorVersion = minor;
  info.wProductType = productType;
  return info;
}

TEST(VersionTest, WindowsReleaseTable) {
  struct Case {
    std::uint32_t major, minor;
    std::uint32_t workstation, server;
  };
  // Each row gives a version, then the expected mask for product type 1 and the expected mask for
  // any other type. Rows with two zeros are versions missing from the table: 6.3, 10.0, 4.0, 5.3
  // and 0.0.
  const Case cases[] = {
      {5, 0, 0x1, 0x1},     {5, 1, 0x2, 0x2},     {5, 2, 0x4, 0x4}, {6, 0, 0x10, 0x20},
      {6, 1, 0x80, 0x40},   {6, 2, 0x200, 0x100}, {6, 3, 0, 0},     {10, 0, 0, 0},
      {4, 0, 0, 0},         {5, 3, 0, 0},         {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    EXPECT_EQ(WindowsReleaseMask(Info(c.major, c.minor, 1)), c.workstation);
    EXPECT_EQ(WindowsReleaseMask(Info(c.major, c.minor, 3)), c.server);
    // Type 0 is checked too, to show that the split is type 1 against every other type, not type 1
    // against type 3.
    EXPECT_EQ(WindowsReleaseMask(Info(c.major, c.minor, 0)), c.server) << "any type but 1 counts as server";
  }
}

TEST(VersionTest, KernelReleaseParsedAndClassified) {
  struct Case {
    const char* release;
    std::uint32_t major, minor, build;
    bool supported;
  };
  // Parsing reads up to three dot-separated numbers, and a dash or a letter ends it:
  // "6.1.0-18-amd64" gives 6.1.0 and "6.2-rc1" gives 6.2.0. Missing parts are 0, so "3.10" gives
  // 3.10.0. A part above 4294967295, an empty string or a first character that is not a digit
  // yields all zeros. Support begins at 3.10: "3.10" counts, "3.9.9" does not.
  const Case cases[] = {
      {"6.1.0-18-amd64", 6, 1, 0, true},
      {"5.15.0-91-generic", 5, 15, 0, true},
      {"4.19.128-microsoft-standard", 4, 19, 128, true},
      {"3.10.0", 3, 10, 0, true},
      {"3.10", 3, 10, 0, true},
      {"3.9.9", 3, 9, 9, false},
      {"3.9", 3, 9, 0, false},
      {"3", 3, 0, 0, false},
      {"2.6.32", 2, 6, 32, false},
      {"10.0", 10, 0, 0, true},
      {"6.2-rc1", 6, 2, 0, true},
      {"4294967295.0", 4294967295u, 0, 0, true},
      {"4294967296.0", 0, 0, 0, false},
      {"6.4294967296", 0, 0, 0, false},
      {"garbage", 0, 0, 0, false},
      {"", 0, 0, 0, false},
      {"-6.1", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    const platform::OsVersion parsed = platform::ParseKernelRelease(c.release);
    EXPECT_EQ(parsed.major, c.major);
    EXPECT_EQ(parsed.minor, c.minor);
    EXPECT_EQ(parsed.build, c.build);
    EXPECT_EQ(parsed.servicePack, 0);
    EXPECT_EQ(parsed.productType, 1);
    // Passes the parsed values themselves to LinuxKernelMask, so the all-zero results of failed
    // parses must come out unsupported.
    EXPECT_EQ(LinuxKernelMask(Info(parsed.major, parsed.minor, parsed.productType)) != 0, c.supported);
  }
}

TEST(VersionTest, QueryReadsTheRunningKernel) {
  // The test reads uname itself. A zero major would mean that parsing failed, and then the
  // comparisons below would prove nothing.
  struct utsname names{};
  ASSERT_EQ(::uname(&names), 0);
  const platform::OsVersion expected = platform::ParseKernelRelease(names.release);
  ASSERT_NE(expected.major, 0u) << names.release;

  WindowsVersion version;
  // Pre-filled so that the test fails if QueryWindowsVersion leaves the mask untouched.
  version.versionMask = 0xDEAD;
  QueryWindowsVersion(version);
  EXPECT_EQ(version.info.dwOSVersionInfoSize, 284u);
  EXPECT_EQ(version.info.dwMajorVersion, expected.major);
  EXPECT_EQ(version.info.dwMinorVersion, expected.minor);
  EXPECT_EQ(version.info.dwBuildNumber, expected.build);
  EXPECT_EQ(version.info.wServicePackMajor, 0);
  EXPECT_EQ(version.info.wProductType, 1);
  // This machine is judged by the kernel table, not the Windows one.
  EXPECT_EQ(version.versionMask, LinuxKernelMask(version.info));
  EXPECT_NE(version.versionMask, 0u) << names.release;
}

TEST(Wow64Test, SixtyFourBitBuildIsNotUnderWow64) {
  // Fails the build on any target that is not 64-bit, so the false result below is checked only
  // for a 64-bit process.
  static_assert(sizeof(void*) == 8, "these tests expect the 64-bit build");
  EXPECT_FALSE(IsWow64());
}

// A name no other test run or program will use.
std::string UniqueName(const std::string& what) {
  // Combines the process id with a random_device number, so names from parallel or repeated runs
  // differ.
  std::random_device random;
  return "vm-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(random());
}

TEST(InstanceLockTest, LongNamesStayDistinct) {
  // Far beyond what one abstract socket address holds.
  const std::wstring shared(300, L'x');
  const std::string unique = UniqueName("long");
  // The two names share their first 300 and more characters and differ only in the last one.
  // Because second is still free after first is taken twice, neither name can have been cut down
  // to the common part.
  const std::wstring first = shared + std::wstring(unique.begin(), unique.end()) + L"-a";
  const std::wstring second = shared + std::wstring(unique.begin(), unique.end()) + L"-b";
  EXPECT_EQ(platform::TakeInstanceLock(first), platform::InstanceLock::Taken);
  EXPECT_EQ(platform::TakeInstanceLock(first), platform::InstanceLock::HeldByAnother);
  EXPECT_EQ(platform::TakeInstanceLock(second), platform::InstanceLock::Taken);
}

// The helper's path comes from the GUARDS_LOCK_HOLDER build definition.
std::filesystem::path LockHolder() { return GUARDS_LOCK_HOLDER; }

// A copy of the holder program at `dir`/`name`: the lock is named after the
// executable's file name.
std::filesystem::path CopyHolder(const std::filesystem::path& dir, const std::string& name) {
  const std::filesystem::path copy = dir / name;
  std::filesystem::copy_file(LockHolder(), copy);
  // The copy gets owner permissions only. LockIsPerUser opens it to everyone afterwards.
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  return copy;
}

int Probe(const std::filesystem::path& holder) {
  ProcessOptions options;
  options.executable = holder;
  return RunProcess({"probe"}, options).exitCode;
}

// A running "hold" process; its standard input stays open until it is killed.
// `prefix` runs it through another program (another user, for instance).
class HoldingProcess {
 public:
  // Takes prefix by value and appends the program and "hold". The argv pointers point into prefix,
  // which stays alive through execvp.
  explicit HoldingProcess(const std::filesystem::path& holder, std::vector<std::string> prefix = {}) {
    prefix.push_back(holder.string());
    prefix.push_back("hold");
    std::vector<char*> argv;
    for (std::string& a : prefix) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2], out[2];
    // Both pipes are close-on-exec. Only the copies that dup2 places on descriptors 0 and 1
    // survive in the helper.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // Keeps the write end of the child's standard input. The helper in "hold" mode waits for it to
    // close, so the lock lasts until Kill runs or this object is destroyed.
    stdin_ = in[1];
    // Blocks until the child writes a line or closes its output. If exec fails, the read reaches
    // end of file, firstLine stays empty and the tests' ASSERT reports it.
    char byte;
    while (::read(out[0], &byte, 1) == 1 && byte != '\n') firstLine_ += byte;
    ::close(out[0]);
  }
  ~HoldingProcess() {
    Kill();
    if (stdin_ >= 0) ::close(stdin_);
  }
  const std::string& firstLine() const { return firstLine_; }
  // SIGKILL and reap; returns the signal that ended it.
  int Kill() {
    // Does nothing when the child was never started or has already been reaped, so repeated calls
    // return 0.
    if (pid_ <= 0) return 0;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // Returns SIGKILL when the kill ended the child, and 0 when the child had already exited on
    // its own.
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::string firstLine_;
};

TEST(InstanceLockTest, SecondProcessRefusedUntilFirstIsKilled) {
  // Two temporary directories let the same file name exist twice.
  TempDir first, second;
  const std::string name = UniqueName("cleaner");
  const std::filesystem::path original = CopyHolder(first.path(), name);
  // Same file name in another folder: the same lock.
  const std::filesystem::path sameName = CopyHolder(second.path(), name);
  // Another file name: another lock.
  const std::filesystem::path otherName = CopyHolder(second.path(), name + "-other");

  HoldingProcess holding(original);
  ASSERT_EQ(holding.firstLine(), "held");
  // A copy with the same name in another folder, and the running file itself, are both refused. A
  // copy with another name is not.
  EXPECT_EQ(Probe(sameName), 6);
  EXPECT_EQ(Probe(original), 6);
  EXPECT_EQ(Probe(otherName), 0);

  // The kernel frees the lock of a process that had no chance to clean up.
  ASSERT_EQ(holding.Kill(), SIGKILL);
  EXPECT_EQ(Probe(sameName), 0);
  EXPECT_EQ(Probe(sameName), 0) << "a finished probe must not leave the lock behind";
}

// One user's run must not lock out another user's.
TEST(InstanceLockTest, LockIsPerUser) {
  TempDir dir;
  // The directory and the copy are open to everyone, so nobody can run the helper from there.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  const std::filesystem::path holder = CopyHolder(dir.path(), UniqueName("cleaner"));
  std::filesystem::permissions(holder, std::filesystem::perms::all);
  const std::vector<std::string> asNobody = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};

  HoldingProcess holding(holder, asNobody);
  ASSERT_EQ(holding.firstLine(), "held");
  // The lock taken by nobody does not stop this user's probe, but it does stop a probe run as
  // nobody.
  EXPECT_EQ(Probe(holder), 0) << "another user's lock held this user off";
  ProcessOptions options;
  options.executable = holder;
  options.prefix = asNobody;
  EXPECT_EQ(RunProcess({"probe"}, options).exitCode, 6) << "the same user got a second instance";
}

}  // namespace

// Temporaries that killed runs left are removed by later runs, and nothing
// else is: anyone can give a file a temporary's name, so only a file that
// carries the program's mark, of a run that is over for certain, and the
// running user's own goes. Runs that only list or look for keys remove
// nothing.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

#include "support/cleaning_fixture.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

// The tests run as root, whose runs keep the mark where no other user can
// write one.
constexpr const char* kMark = "trusted.vaultmoth.run";
constexpr const char* kUserMark = "user.vaultmoth.run";
constexpr uid_t kNobody = 65534;

std::string BootId() {
  const std::string id = ReadBytes("/proc/sys/kernel/random/boot_id");
  return id.substr(0, id.find('\n'));
}

// When the process started: the 22nd field of its stat line, counted after
// its name, which may hold spaces.
std::uint64_t StartTime(pid_t process) {
  const std::string stat = ReadBytes("/proc/" + std::to_string(process) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;
  return std::stoull(field);
}

// An id no process has: one that just ended.
pid_t GoneProcess() {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  return gone;
}

// A process that runs while the test needs one.
struct LiveProcess {
  pid_t id = StartProcess({"sleep", "600"});
  ~LiveProcess() {
    ::kill(id, SIGKILL);
    ::waitpid(id, nullptr, 0);
  }
};

std::string MachineId() {
  std::string id = ReadBytes("/etc/machine-id");
  id.resize(id.find('\n'));
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return id;
}

std::uint64_t ProcessIdSpace() {
  struct stat space{};
  EXPECT_EQ(::stat("/proc/self/ns/pid", &space), 0);
  return space.st_ino;
}

// What a run writes: machine, boot, process id space, process id, start.
std::string Mark(const std::string& boot, pid_t process, std::uint64_t start, std::string machine = MachineId(),
                 std::uint64_t space = ProcessIdSpace()) {
  return machine + " " + boot + " " + std::to_string(space) + " " + std::to_string(process) + " " +
         std::to_string(start);
}

TEST_F(CleaningTest, OnlyMarkedOwnTemporariesOfEndedRunsAreRemovedAndOnlyByRunsThatClean) {
  const LiveProcess live;
  ASSERT_GT(live.id, 0);
  const std::string boot = BootId();
  std::string otherBoot = boot;
  otherBoot[0] = otherBoot[0] == '0' ? '1' : '0';
  const pid_t gone = GoneProcess();
  const std::uint64_t liveStart = StartTime(live.id);
  const auto name = [](const std::string& file, pid_t process, int attempt) {
    return "." + file + ".vaultmoth-" + std::to_string(process) + "-" + std::to_string(attempt) + ".partial";
  };
  struct Case {
    const char* what;
    std::string name;
    std::optional<std::string> mark;
    uid_t owner;
    bool stale;  // removed by a run that cleans
    const char* attribute = kMark;
  };
  const std::vector<Case> cases = {
      {"a user's file named like a temporary", ".notes.2024-06.partial", std::nullopt, 0, false},
      {"a temporary's name without the mark", name("a.dat", gone, 0), std::nullopt, 0, false},
      {"marked by a process that is gone", name("b.dat", gone, 0), Mark(boot, gone, 12345), 0, true},
      {"its process id now another process's", name("c.dat", live.id, 0), Mark(boot, live.id, liveStart + 1), 0,
       true},
      {"marked by a process that still runs", name("d.dat", live.id, 1), Mark(boot, live.id, liveStart), 0, false},
      {"another user's, as the input's owner is given to it", name("e.dat", gone, 1), Mark(boot, gone, 12345),
       kNobody, true},
      {"another user's, marked as any user can", name("g.dat", gone, 2), Mark(boot, gone, 12345), kNobody, false,
       kUserMark},
      {"root's, marked as any user can", name("h.dat", gone, 3), Mark(boot, gone, 12345), 0, false, kUserMark},
      {"marked in an earlier boot", name("f.dat", live.id, 2), Mark(otherBoot, live.id, liveStart), 0, true},
      {"marked on another machine", name("i.dat", gone, 4), Mark(otherBoot, gone, 12345, "0123456789ABCDEF"), 0,
       false},
      {"marked by a run that sees other process ids", name("j.dat", gone, 5),
       Mark(boot, gone, 12345, MachineId(), ProcessIdSpace() + 1), 0, false},
  };
  struct Mode {
    const char* what;
    std::vector<std::string> switches;
    bool cleans;
  };
  const std::vector<Mode> modes = {
      {"listing only", {"/s", "/n", "/k", std::to_string(kXorNoHeader)}, false},
      {"looking for keys", {"/s", "/a"}, false},
      {"cleaning", {"/s", "/k", std::to_string(kXorNoHeader)}, true},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.what);
    for (const Case& c : cases) {
      const fs::path file = work_ / c.name;
      WriteBytes(file, "partial output");
      if (c.mark) {
        ASSERT_EQ(::setxattr(file.c_str(), c.attribute, c.mark->data(), c.mark->size(), 0), 0)
            << std::strerror(errno);
      }
      ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
    }
    std::vector<std::string> arguments = mode.switches;
    arguments.push_back(work_.path().string());
    const ProcessResult run = Clean(arguments);
    ASSERT_FALSE(LogBodies().empty()) << run.output;
    EXPECT_EQ(LogBodies().back(), "End") << run.output;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const bool removed = mode.cleans && c.stale;
      EXPECT_EQ(fs::exists(work_ / c.name), !removed);
      EXPECT_EQ(LogHas("INFO: Removed temporary file of an interrupted run [" + (work_ / c.name).string() + "]"),
                removed);
      fs::remove(work_ / c.name);
    }
  }
}

// The mark is the temporary's alone: the restored file carries none, even
// from an input that had one (only user attributes are copied).
TEST_F(CleaningTest, RestoredFileCarriesNoTemporaryMark) {
  const std::string plain = PlainContent(5000, 71);
  const fs::path encrypted = Encrypt(kXorNoHeader, "marked.dat", plain);
  const std::string planted = Mark(BootId(), GoneProcess(), 12345);
  ASSERT_EQ(::setxattr(encrypted.c_str(), kMark, planted.data(), planted.size(), 0), 0) << std::strerror(errno);
  const ProcessResult run = Clean({"/s", "/k", std::to_string(kXorNoHeader), work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const fs::path restored = work_ / "marked.dat";
  EXPECT_TRUE(SameBytes(ReadBytes(restored), plain));
  EXPECT_EQ(::getxattr(restored.c_str(), kMark, nullptr, 0), -1);
  EXPECT_EQ(errno, ENODATA);
}

}  // namespace

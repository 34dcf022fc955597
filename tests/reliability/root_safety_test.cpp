// Root cleans folders that other users can write. Such a user may plant names
// before the run and swap folders for links while it works: nothing outside
// the tree may be created, changed, renamed or read, and nothing the run
// writes for itself (log, report) may land in a file someone planted.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <thread>

#include "support/cleaning_fixture.h"
#include "support/run_log_capture.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

constexpr uid_t kNobody = 65534;
const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};

struct Seen {
  std::string bytes;
  struct stat st{};
};

// Every name in `directory` with its content, owner, mode and times.
std::map<std::string, Seen> Snapshot(const fs::path& directory) {
  std::map<std::string, Seen> seen;
  for (const auto& entry : fs::directory_iterator(directory)) {
    Seen& one = seen[entry.path().filename().string()];
    ::lstat(entry.path().c_str(), &one.st);
    if (entry.is_regular_file()) one.bytes = ReadBytes(entry.path());
  }
  return seen;
}

void ExpectUnchanged(const std::map<std::string, Seen>& before, const std::map<std::string, Seen>& after) {
  ASSERT_EQ(after.size(), before.size()) << "names were created in or removed from the outside folder";
  for (const auto& [name, was] : before) {
    SCOPED_TRACE(name);
    const auto now = after.find(name);
    ASSERT_NE(now, after.end());
    EXPECT_EQ(now->second.bytes, was.bytes);
    EXPECT_EQ(now->second.st.st_ino, was.st.st_ino);
    EXPECT_EQ(now->second.st.st_uid, was.st.st_uid);
    EXPECT_EQ(now->second.st.st_mode, was.st.st_mode);
    EXPECT_EQ(now->second.st.st_atim.tv_sec, was.st.st_atim.tv_sec) << "read by the run";
  }
}

bool WaitFor(const fs::path& file) {
  for (int i = 0; i < 2000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return fs::exists(file);
}

// The owner of a folder in the tree swaps it for a link to a folder of
// root's, over and over, from the moment root opens something in it. Every
// step on a file goes through the folder's handle, so the swaps change
// nothing: no file is made, replaced or read in root's folder, and each file
// of the tree is restored whole or left as it was.
TEST_F(CleaningTest, FolderSwappedForALinkMidRunChangesNothingOutsideTheTree) {
  constexpr int kTrials = 8;
  constexpr int kFiles = 40;
  fs::permissions(work_.path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  TempDir outside;
  fs::permissions(outside.path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  for (int i = 0; i < kFiles; ++i) {
    for (const std::string& name : {"f" + std::to_string(i) + ".txt", "f" + std::to_string(i) + ".txt.xqz"}) {
      WriteBytes(outside / name, "root's own " + name);
      fs::permissions(outside / name, fs::perms::owner_read | fs::perms::owner_write);
    }
  }
  std::vector<std::string> plains;
  std::vector<std::string> inputs;
  for (int i = 0; i < kFiles; ++i) {
    plains.push_back(PlainContent(3000 + i, 300 + static_cast<unsigned>(i)));
    inputs.push_back(ReadBytes(Encrypt(kXorNoHeader, "f" + std::to_string(i) + ".txt", plains.back())));
  }
  auto before = Snapshot(outside.path());
  // Times long ago, so that a read would move the access time (looking at
  // the files reads them too: set again before each trial).
  const auto longAgo = std::chrono::system_clock::now() - std::chrono::hours(72);
  const timespec old{std::chrono::system_clock::to_time_t(longAgo), 0};
  const auto age = [&] {
    const timespec times[2] = {old, old};
    for (auto& [name, seen] : before) {
      ::utimensat(AT_FDCWD, (outside / name).c_str(), times, 0);
      seen.st.st_atim = old;
      seen.st.st_mtim = old;
    }
  };

  int restored = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE(trial);
    const fs::path tree = work_ / ("shared" + std::to_string(trial));
    const fs::path home = tree / "home";
    fs::create_directories(home);
    fs::permissions(tree, fs::perms::all | fs::perms::sticky_bit);
    for (int i = 0; i < kFiles; ++i) WriteBytes(home / ("f" + std::to_string(i) + ".txt.xqz"), inputs[i]);
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
      ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);

    std::vector<std::string> swapper = kAsNobody;
    for (const fs::path& part : {fs::path(FOLDER_SWAPPER), home, outside.path(), tree / "ready", tree / "stop"}) {
      swapper.push_back(part.string());
    }
    age();
    const pid_t child = StartProcess(swapper);
    ASSERT_TRUE(WaitFor(tree / "ready")) << "the swapper did not start";
    const ProcessResult run = Clean({"/s", "/f", "/k", std::to_string(kXorNoHeader), tree.string()});
    WriteBytes(tree / "stop", "");
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_FALSE(fs::is_symlink(home));
    ExpectUnchanged(before, Snapshot(outside.path()));
    for (int i = 0; i < kFiles; ++i) {
      const fs::path output = home / ("f" + std::to_string(i) + ".txt");
      const std::string input = output.string() + ".xqz";
      if (fs::exists(output)) {
        ++restored;
        EXPECT_TRUE(SameBytes(ReadBytes(output), plains[i])) << output;
        EXPECT_TRUE(SameBytes(ReadBytes(input + ".backup_by_ovex"), inputs[i])) << output;
      } else {
        EXPECT_TRUE(SameBytes(ReadBytes(input), inputs[i])) << input;
      }
    }
    for (const auto& entry : fs::directory_iterator(home)) {
      EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
    }
  }
  EXPECT_GT(restored, 0) << "no trial got as far as restoring a file";
}

// Names planted under the run log's name for this process and second (the
// shell that starts the cleaner knows its process id): another user's file,
// a link and a hard link to a file of root's, a folder. The run takes the
// next free name and writes into none of them.
TEST_F(CleaningTest, PlantedLogNamesNeitherStopNorReceiveTheLog) {
  TempDir roots;
  const fs::path victim = roots / "victim";
  WriteBytes(victim, "root's own file");
  const std::string plant =
      "victim=" + victim.string() + "; exe=$(basename \"$1\"); now=$(date +%s)\n"
      "for t in $now $((now + 1)); do\n"
      "  base=\"${exe}_$(date -d @$t +%Y%m%d.%H%M%S).$$\"\n"
      "  echo planted > \"$base.log\"; chown nobody \"$base.log\"\n"
      "  ln -s $victim \"$base.1.log\"; ln $victim \"$base.2.log\"; mkdir \"$base.3.log\"\n"
      "done\n"
      "exec \"$@\"\n";
  ProcessOptions options;
  options.prefix = {"sh", "-c", plant, "sh"};
  const ProcessResult run = Clean({"/s", "/k", "0", work_.path().string()}, options);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadBytes(victim), "root's own file");
  int planted = 0;
  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(logs_.path())) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 6 && name.compare(name.size() - 6, 6, ".4.log") == 0) logs.push_back(entry.path());
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0 && name.find(".1.") == std::string::npos &&
        name.find(".2.") == std::string::npos && name.find(".3.") == std::string::npos &&
        name.find(".4.") == std::string::npos) {
      ++planted;
      EXPECT_EQ(ReadBytes(entry.path()), "planted\n") << name;
    }
  }
  EXPECT_EQ(planted, 2);
  ASSERT_EQ(logs.size(), 1u) << "the run log should take the first free name";
  const std::vector<std::string> lines = DecodeLogLines(ReadBytes(logs.front()));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(LineBody(lines.back()), "End");
  struct stat st{};
  ASSERT_EQ(::stat(logs.front().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

// "/r FILE" in a folder others write: an existing FILE is replaced only when
// it is the running user's own regular file with no other name.
TEST_F(CleaningTest, PlantedReportNamesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    bool replaced;
  };
  TempDir roots;
  const fs::path victim = roots / "victim";
  const std::vector<Case> cases = {
      {"another user's file",
       [](const fs::path& p) {
         WriteBytes(p, "planted");
         ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
       },
       false},
      {"a link to root's file", [&](const fs::path& p) { fs::create_symlink(victim, p); }, false},
      {"a hard link to root's file", [&](const fs::path& p) { fs::create_hard_link(victim, p); }, false},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, false},
      {"the user's own report of an earlier run", [](const fs::path& p) { WriteBytes(p, "planted"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path report = work_ / "report.jsonl";
    fs::remove_all(report);
    WriteBytes(victim, "root's own file");
    c.plant(report);
    const ProcessResult run = Clean({"/s", "/r", report.string(), "/k", "0", work_.path().string()});
    EXPECT_EQ(ReadBytes(victim), "root's own file");
    if (c.replaced) {
      EXPECT_EQ(run.exitCode, 0) << run.output;
      EXPECT_NE(ReadBytes(report).find("\"summary\":true"), std::string::npos);
    } else {
      EXPECT_EQ(run.exitCode, 9) << run.output;
      EXPECT_TRUE(LogHas("ERROR: Can't create report file [" + report.string() + "]"));
      if (fs::is_regular_file(report) && !fs::is_symlink(report)) {
        EXPECT_NE(ReadBytes(report), "");
      }
    }
    fs::remove_all(report);
    fs::remove(victim);
  }
}

}  // namespace

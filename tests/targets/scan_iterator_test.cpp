/*
 * Tests ScanRoot's walk on real trees built in a temporary folder. Each entry becomes a kind
 * letter plus a path, with the folder shown as "T", and log lines are captured to check the errors
 * reported. Tests that need another user or private bind mounts rerun this binary through setpriv
 * or unshare, filtered to the current test. The child reads its work from environment variables in
 * RunAsWalkChild and prints tagged lines, which WalkInChild parses back. Such a test must call
 * RunAsWalkChild first, so the child walks instead of building the tree again.
 */
#include "targets/scan_iterator.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support/process_runner.h"
#include "support/run_log_capture.h"
#include "support/temp_dir.h"
#include "targets/scan_root.h"

namespace {

namespace fs = std::filesystem;

// One entry as "D path" (directory), "F path" (file), "L path" (file read
// through the link it is named by) or "X path" (not valid).
std::string Describe(const ScanEntry& entry) {
  // The checks run in this order, so an invalid entry is "X" whatever its other flags are, and "L"
  // appears only for entries that are not directories.
  const char* kind = !entry.valid ? "X " : entry.isDirectory ? "D " : entry.followLink ? "L " : "F ";
  return kind + platform::ToNative(entry.path);
}

std::vector<std::string> WalkTarget(const std::string& target) {
  ScanRoot root;
  std::vector<std::string> entries;
  // A target that SetPath refuses gives an empty list without any walk.
  if (root.SetPath(platform::FromNative(target)) != 0) return entries;
  for (auto it = root.begin(), end = root.end(); it != end; ++it) entries.push_back(Describe(*it));
  return entries;
}

// Replaces every occurrence of `from` by `to`.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again. Example: Replace("T/T", "T", "X") gives "X/X".
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Environment variables that carry work to the child. Targets come one per line. Bind mounts come
// as source and destination on alternating lines.
constexpr const char* kChildTargets = "VAULTMOTH_WALK_TARGETS";
constexpr const char* kChildBinds = "VAULTMOTH_WALK_BINDS";

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// When this test binary runs as the child of a walk test: bind-mounts what it
// is told to, walks the targets it is given and prints entries and log lines.
bool RunAsWalkChild() {
  const char* targets = std::getenv(kChildTargets);
  if (targets == nullptr) return false;
  if (const char* binds = std::getenv(kChildBinds)) {
    const std::vector<std::string> pairs = SplitLines(binds);
    // Lines are taken in source/destination pairs, and a last line without a partner is ignored.
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
      if (::mount(pairs[i].c_str(), pairs[i + 1].c_str(), nullptr, MS_BIND, nullptr) != 0) {
        // A failed mount is printed, not fatal, so it shows up in the output the parent reports on
        // failure.
        std::printf("@FAILED mount %s\n", pairs[i + 1].c_str());
      }
    }
  }
  // Created before the walks, so every log line they write is printed as @LOG after all the
  // entries.
  RunLogCapture log;
  for (const std::string& target : SplitLines(targets)) {
    for (const std::string& entry : WalkTarget(target)) std::printf("@ENTRY %s\n", entry.c_str());
  }
  for (const std::string& body : log.Bodies()) std::printf("@LOG %s\n", body.c_str());
  // Flushed because the parent parses this process's output.
  std::fflush(stdout);
  // Returning true makes the calling test return at once, skipping the setup and checks meant for
  // the parent.
  return true;
}

struct ChildWalk {
  std::vector<std::string> entries;
  std::vector<std::string> log;
  std::string output;
};

// Runs the current test again in a child process started through `prefix`.
ChildWalk WalkInChild(const std::vector<std::string>& prefix, const std::vector<std::string>& targets,
                      const std::vector<std::string>& binds = {}) {
  // The child is given this test's full name as --gtest_filter, so only this test runs there, and
  // it takes the RunAsWalkChild branch.
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string targetList;
  for (const std::string& target : targets) targetList += target + "\n";
  std::string bindList;
  for (const std::string& bind : binds) bindList += bind + "\n";
  ProcessOptions options;
  // The child is this same test binary, found through /proc/self/exe.
  options.executable = fs::read_symlink("/proc/self/exe");
  options.prefix = prefix;
  // env comes last in the prefix, after timeout, unshare or setpriv, so the variables are set in
  // the process that runs the test binary. Each list goes as one argument, with its newlines
  // inside.
  options.prefix.push_back("env");
  options.prefix.push_back(std::string(kChildTargets) + "=" + targetList);
  if (!binds.empty()) options.prefix.push_back(std::string(kChildBinds) + "=" + bindList);
  const ProcessResult run = RunProcess(
      {std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()}, options);
  ChildWalk walk;
  walk.output = run.output;
  for (const std::string& line : SplitLines(run.output)) {
    // The tags are removed by length: 7 characters for "@ENTRY " and 5 for "@LOG ".
    if (line.rfind("@ENTRY ", 0) == 0) walk.entries.push_back(line.substr(7));
    if (line.rfind("@LOG ", 0) == 0) walk.log.push_back(line.substr(5));
  }
  // A child that crashes or is killed by timeout fails the test here, with its whole output shown.
  EXPECT_EQ(run.exitCode, 0) << run.output;
  return walk;
}

// Gives each test its own temporary folder and a log capture that lasts the whole test. Walk,
// Shown and Log replace the folder's path with "T", so expectations do not depend on where the
// folder was created.
class ScanTest : public testing::Test {
 protected:
  std::string T() const { return dir_.path().string(); }
  std::string At(const std::string& relative) const { return T() + "/" + relative; }
  void MakeFile(const std::string& relative) {
    // Parent directories are created first, so MakeFile("a/b/c.txt") needs no MakeDirectory call.
    fs::create_directories(fs::path(At(relative)).parent_path());
    WriteBytes(At(relative), "x");
  }
  void MakeDirectory(const std::string& relative) { fs::create_directories(At(relative)); }
  // For walks run as another user: the temporary folder itself may be listed and entered.
  void LetOtherUsersIn() {
    // Needed because the child walks as another user, and mkdtemp creates the folder for its owner
    // only.
    fs::permissions(T(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  }
  void MakeLink(const std::string& relative, const std::string& target) {
    // A failed ASSERT in a void helper ends only the helper, not the test.
    ASSERT_EQ(::symlink(target.c_str(), At(relative).c_str()), 0);
  }
  // The walk of `target`, with the temporary directory shown as "T".
  std::vector<std::string> Walk(const std::string& target) {
    std::vector<std::string> entries;
    for (const std::string& entry : WalkTarget(target)) entries.push_back(Shown(entry));
    return entries;
  }
  std::vector<std::string> Shown(const std::vector<std::string>& lines) const {
    std::vector<std::string> shown;
    for (const std::string& line : lines) shown.push_back(Shown(line));
    return shown;
  }
  // Every occurrence of the folder path becomes "T": "<folder>/a/x.txt" becomes "T/a/x.txt".
  std::string Shown(const std::string& line) const { return Replace(line, T(), "T"); }
  std::vector<std::string> Log() const { return Shown(log_.Bodies()); }

 private:
  TempDir dir_;
  RunLogCapture log_;
};

// Each directory gives "." and ".." first, then its names sorted. A subdirectory's whole contents
// come before its next sibling, so "a/e" and its dot entries precede "a/x.txt". The target itself
// is not listed, only its dot entries.
TEST_F(ScanTest, DirectoryIsWalkedDepthFirstDotsFirstThenByName) {
  MakeFile("c.txt");
  MakeFile("b.txt");
  MakeDirectory("a/e");
  MakeFile("a/x.txt");
  EXPECT_EQ(Walk(T()), (std::vector<std::string>{"D T/.", "D T/..", "D T/a", "D T/a/.", "D T/a/..", "D T/a/e",
                                                 "D T/a/e/.", "D T/a/e/..", "F T/a/x.txt", "F T/b.txt",
                                                 "F T/c.txt"}));
  EXPECT_TRUE(Log().empty());
}

TEST_F(ScanTest, TargetShapes) {
  MakeDirectory("empty");
  MakeFile("one.txt");
  MakeFile("a.doc");
  MakeFile("b.doc");
  MakeFile("a.docx");
  MakeFile("ab.doc");
  MakeFile("sub.doc/inner.txt");
  MakeFile("sub/z.doc");
  struct Case {
    std::string target;
    std::vector<std::string> entries;
  } cases[] = {
      {"empty", {"D T/empty/.", "D T/empty/.."}},
      {"empty/", {"D T/empty/.", "D T/empty/.."}},
      {"one.txt", {"F T/one.txt"}},
      // The pattern applies to the top level; a matching directory is walked whole.
      {"*.doc", {"F T/a.doc", "F T/ab.doc", "F T/b.doc", "D T/sub.doc", "D T/sub.doc/.", "D T/sub.doc/..",
                 "F T/sub.doc/inner.txt"}},
      {"?.doc", {"F T/a.doc", "F T/b.doc"}},
      {"a*", {"F T/a.doc", "F T/a.docx", "F T/ab.doc"}},
      {"sub/*", {"D T/sub/.", "D T/sub/..", "F T/sub/z.doc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(Walk(At(c.target)), c.entries);
  }
  EXPECT_TRUE(Log().empty());
}

TEST_F(ScanTest, RelativeTargetsKeepTheirForm) {
  MakeFile("a.doc");
  MakeFile("sub.doc/inner.txt");
  const fs::path saved = fs::current_path();
  // The working directory is changed so that relative targets resolve in the folder. Entries keep
  // the relative spelling, and a pattern with no match gives one invalid entry named by the target
  // itself.
  fs::current_path(T());
  struct Case {
    std::string target;
    std::vector<std::string> entries;
  } cases[] = {
      {"*.doc", {"F a.doc", "D sub.doc", "D sub.doc/.", "D sub.doc/..", "F sub.doc/inner.txt"}},
      {"sub.doc", {"D sub.doc/.", "D sub.doc/..", "F sub.doc/inner.txt"}},
      {"a.doc", {"F a.doc"}},
      {"gone*", {"X gone*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(WalkTarget(c.target), c.entries);
  }
  // Restored for the tests that follow in the same process.
  fs::current_path(saved);
  EXPECT_TRUE(Log().empty());
}

// An unreachable target gives one invalid entry naming the nearest directory: "gone.doc" gives "X
// T", and "nodir/gone.doc" gives "X T/nodir".
TEST_F(ScanTest, TargetThatCannotBeWalkedGivesOneInvalidEntry) {
  MakeFile("file.txt");
  struct Case {
    std::string target;
    std::string entry;
    bool consistencyLine;  // the reported directory exists, so its attribute word is logged
  } cases[] = {
      {"gone.doc", "X T", true},
      {"*.xls", "X T", true},
      {"nodir/gone.doc", "X T/nodir", false},
      {"nodir/*.doc", "X T/nodir", false},
      // A file under the reported name was not what the user named: not handed on.
      {"file.txt/x", "X T/file.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RunLogCapture log;
    EXPECT_EQ(Walk(At(c.target)), std::vector<std::string>{c.entry});
    // The attribute word is compared as logged. The "closed" case in
    // UnreadableDirectoriesAreReportedAndTheWalkGoesOn logs a different word.
    const std::vector<std::string> expected =
        c.consistencyLine ? std::vector<std::string>{"ERROR: consistency error: 00000010"} : std::vector<std::string>{};
    EXPECT_EQ(log.Bodies(), expected);
  }
}

// Links of every kind inside the tree, and a fifo, are left out of the walk without log lines.
// "loop" and "up" would revisit the tree, and "out" leads outside it.
TEST_F(ScanTest, LinksAndSpecialFilesMetOnTheWayAreNeitherFollowedNorYielded) {
  TempDir outside;
  WriteBytes(outside / "secret.txt", "x");
  MakeFile("tree/real.txt");
  MakeFile("tree/d/inner.txt");
  MakeLink("tree/loop", ".");
  MakeLink("tree/d/up", "..");
  MakeLink("tree/out", outside.path().string());
  MakeLink("tree/flink", "real.txt");
  MakeLink("tree/dangling", "nowhere");
  ASSERT_EQ(::mkfifo(At("tree/fifo").c_str(), 0600), 0);
  EXPECT_EQ(Walk(At("tree")), (std::vector<std::string>{"D T/tree/.", "D T/tree/..", "D T/tree/d", "D T/tree/d/.",
                                                        "D T/tree/d/..", "F T/tree/d/inner.txt",
                                                        "F T/tree/real.txt"}));
  EXPECT_TRUE(Log().empty());
}

// A link named directly as the target is used. A file link gives an "L" entry under the typed
// name, and a directory link is walked under the typed name rather than the target's. Dangling
// links, fifos and links to fifos each give one invalid entry.
TEST_F(ScanTest, TargetNamedOnTheCommandLineThroughALink) {
  MakeFile("tree/real.txt");
  MakeFile("tree/sub/inner.txt");
  MakeLink("tree/flink.txt.crpt", "real.txt");
  MakeLink("tree/dlink", "sub");
  MakeLink("tree/dangling", "nowhere");
  ASSERT_EQ(::mkfifo(At("tree/fifo").c_str(), 0600), 0);
  MakeLink("tree/fifolink", "fifo");
  struct Case {
    std::string target;
    std::vector<std::string> entries;
  } cases[] = {
      // The typed name is handed on, to be read through the link.
      {"tree/flink.txt.crpt", {"L T/tree/flink.txt.crpt"}},
      // A link to a directory is walked under the typed name; links inside are not followed.
      {"tree/dlink", {"D T/tree/dlink/.", "D T/tree/dlink/..", "F T/tree/dlink/inner.txt"}},
      {"tree/dlink/", {"D T/tree/dlink/.", "D T/tree/dlink/..", "F T/tree/dlink/inner.txt"}},
      {"tree/dlink/*.txt", {"F T/tree/dlink/inner.txt"}},
      {"tree/dangling", {"X T/tree/dangling"}},
      {"tree/fifo", {"X T/tree/fifo"}},
      {"tree/fifolink", {"X T/tree/fifolink"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(Walk(At(c.target)), c.entries);
  }
  EXPECT_TRUE(Log().empty());
}

TEST_F(ScanTest, LinkNamedOnTheCommandLineStillMeetsTheLoopAndFileSystemGuards) {
  // Bind-mounting "top" onto "top/inner/loop" makes loop the same directory as an ancestor. The
  // walk that enters through "toplink" must still stop there and log it, and "proclink", which
  // leads to /proc, must be refused.
  if (RunAsWalkChild()) return;
  MakeFile("top/f.txt");
  MakeDirectory("top/inner/loop");
  MakeLink("toplink", "top");
  MakeLink("proclink", "/proc");
  // timeout bounds a child that would loop. unshare with private propagation keeps the bind mounts
  // out of the host's mount table.
  const ChildWalk walk = WalkInChild({"timeout", "60", "unshare", "--mount", "--propagation", "private"},
                                     {At("toplink"), At("proclink")}, {At("top"), At("top/inner/loop")});
  EXPECT_EQ(Shown(walk.entries),
            (std::vector<std::string>{"D T/toplink/.", "D T/toplink/..", "F T/toplink/f.txt", "D T/toplink/inner",
                                      "D T/toplink/inner/.", "D T/toplink/inner/..", "D T/toplink/inner/loop"}))
      << walk.output;
  EXPECT_EQ(Shown(walk.log), (std::vector<std::string>{"ERROR: cannot scan : [T/toplink/inner/loop]",
                                                       "ERROR: cannot scan : [T/proclink]"}));
}

// Names whose bytes are not valid UTF-8 go through FromNative and ToNative and come back unchanged
// in the entry paths.
TEST_F(ScanTest, NamesThatAreNotUtf8AreHandedOnByteForByte) {
  MakeFile("bad\xff\xfe.txt");
  MakeFile("d\xe9/x.txt");
  EXPECT_EQ(Walk(T()), (std::vector<std::string>{"D T/.", "D T/..", "F T/bad\xff\xfe.txt", "D T/d\xe9",
                                                 "D T/d\xe9/.", "D T/d\xe9/..", "F T/d\xe9/x.txt"}));
}

// Byte order of the whole name, whatever order the file system lists them in:
// names alike in their first eight bytes, prefixes of others, bytes above 0x7F.
TEST_F(ScanTest, NamesFollowInTheByteOrderOfTheWholeName) {
  // The expected order is a plain byte comparison: uppercase before lowercase, then "abcdefg",
  // "abcdefgh", "abcdefgh10", "abcdefgh2", with names that start with bytes 0xC3 and 0xFF last.
  for (const char* name : {"b", "\xff", "abcdefgh2", "\xc3\xa9.txt", "abcdefgh", "Zz", "abcdefgh10", "B", "abcdefg"}) {
    MakeFile(name);
  }
  EXPECT_EQ(Walk(T()), (std::vector<std::string>{"D T/.", "D T/..", "F T/B", "F T/Zz", "F T/abcdefg", "F T/abcdefgh",
                                                 "F T/abcdefgh10", "F T/abcdefgh2", "F T/b", "F T/\xc3\xa9.txt",
                                                 "F T/\xff"}));
}

// Files created after the first file is yielded must never appear. That holds only if every name
// in the directory was read before the first entry was handed out.
TEST_F(ScanTest, NamesOfADirectoryAreReadBeforeAnyIsYielded) {
  // Large enough that a streaming reader would still have names to fetch.
  constexpr int kFiles = 3000;
  for (int i = 0; i < kFiles; ++i) MakeFile("f" + std::to_string(i));
  ScanRoot root;
  root.SetPath(platform::FromNative(T()));
  int files = 0;
  for (auto it = root.begin(), end = root.end(); it != end; ++it) {
    const ScanEntry entry = *it;
    if (entry.isDirectory) continue;
    // files++ == 0 is true only for the first file, so the 50 new files are made once.
    if (files++ == 0) {
      for (int i = 0; i < 50; ++i) MakeFile("new" + std::to_string(i));
    }
    EXPECT_EQ(platform::ToNative(entry.path).find("/new"), std::string::npos) << platform::ToNative(entry.path);
  }
  // All 3000 original files must still be yielded, no more and no less.
  EXPECT_EQ(files, kFiles);
}

// Each target on a pseudo file system gives no entries and exactly one log line naming it as
// typed, and that includes a pattern such as "/sys/k*".
TEST_F(ScanTest, PseudoFileSystemsAreNotWalked) {
  for (const std::string target : {"/proc", "/proc/self/status", "/sys/k*"}) {
    SCOPED_TRACE(target);
    RunLogCapture log;
    EXPECT_TRUE(WalkTarget(target).empty());
    EXPECT_EQ(log.Bodies(), std::vector<std::string>{"ERROR: cannot scan : [" + target + "]"});
  }
}

// Keeps the walk to a few open descriptors, as on a system with a low limit.
class DescriptorLimit {
 public:
  // Only the soft limit is lowered. The hard limit is kept, so the destructor may raise the soft
  // limit back.
  explicit DescriptorLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

TEST_F(ScanTest, DeepTreeIsWalkedWithoutRecursionAndTooLongPathsAreReported) {
  constexpr int kDepth = 10000;
  MakeFile("top.txt");
  // The chain is built with mkdirat and openat relative to the previous level, because its full
  // path, about 20000 bytes, is too long for path-based calls.
  int fd = ::open(T().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ::close(::openat(fd, "bottom.txt", O_CREAT | O_WRONLY, 0644));
  ::close(fd);

  std::size_t directories = 0;
  std::vector<std::string> files;
  {
    // With only 32 descriptors allowed, the walk cannot keep one open per level, yet it must still
    // reach every level.
    DescriptorLimit limit(32);
    ScanRoot root;
    root.SetPath(platform::FromNative(T()));
    for (auto it = root.begin(), end = root.end(); it != end; ++it) {
      const ScanEntry entry = *it;
      if (!entry.isDirectory) files.push_back(Shown(platform::ToNative(entry.path)));
      // Only directory paths that end in 'd' are counted, which skips the "." and ".." entries.
      // All 10000 levels must be yielded.
      if (entry.isDirectory && entry.path.back() == L'd') ++directories;
    }
  }
  EXPECT_EQ(directories, static_cast<std::size_t>(kDepth));
  EXPECT_EQ(files, std::vector<std::string>{"T/top.txt"});
  std::string bottom = "T";
  for (int i = 0; i < kDepth; ++i) bottom += "/d";
  bottom += "/bottom.txt";
  // bottom.txt is never yielded because its path is too long. It is reported once with
  // ENAMETOOLONG, and top.txt is the only file found.
  EXPECT_EQ(Log(), std::vector<std::string>{"ERROR: cannot scan : [" + bottom + "] (error " +
                                            std::to_string(ENAMETOOLONG) + ")"});
  ASSERT_EQ(std::system(("rm -rf '" + At("d") + "'").c_str()), 0);
}

TEST_F(ScanTest, UnreadableDirectoriesAreReportedAndTheWalkGoesOn) {
  if (RunAsWalkChild()) return;
  // The child walks as nobody, so these permission bits apply to it.
  LetOtherUsersIn();
  MakeFile("tree/a.txt");
  MakeFile("tree/locked/hidden.txt");
  MakeFile("tree/z.txt");
  MakeDirectory("closed");
  fs::permissions(At("tree/locked"), fs::perms::none);
  fs::permissions(At("closed"), fs::perms::none);

  const ChildWalk walk =
      WalkInChild({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}, {At("tree"), At("closed")});
  // The locked directory is yielded as "D" but not entered, and the walk goes on to z.txt. The
  // unreadable target "closed" gives "X", and a consistency line is logged for it.
  EXPECT_EQ(Shown(walk.entries), (std::vector<std::string>{"D T/tree/.", "D T/tree/..", "F T/tree/a.txt",
                                                           "D T/tree/locked", "F T/tree/z.txt", "X T/closed"}))
      << walk.output;
  EXPECT_EQ(Shown(walk.log), (std::vector<std::string>{"ERROR: cannot scan : [T/tree/locked] (error " +
                                                           std::to_string(EACCES) + ")",
                                                       "ERROR: consistency error: 00000011"}));
}

// Directories the user may list but not enter, enter but not list, or
// neither, at several depths: each is logged once and skipped, and everything
// after it, at its level and above, is still walked.
TEST_F(ScanTest, DirectoriesThatCannotBeEnteredDoNotStopTheWalkAroundThem) {
  if (RunAsWalkChild()) return;
  LetOtherUsersIn();
  MakeFile("tree/a.txt");
  MakeFile("tree/b/inner.txt");
  MakeFile("tree/b/sub/deep.txt");
  MakeFile("tree/c/d/known.txt");
  MakeFile("tree/c/e/x.txt");
  MakeFile("tree/c/f/g/y.txt");
  MakeFile("tree/c/h.txt");
  MakeFile("tree/c/i/j/z.txt");
  MakeFile("tree/c/i/k.txt");
  MakeFile("tree/c/l.txt");
  MakeFile("tree/m.txt");
  MakeFile("tree/n/o.txt");
  // Read without execute, and execute without read: either one stops the other user from walking
  // the directory. Each such directory is yielded as "D" without dot entries and is logged once
  // with EACCES.
  const fs::perms listOnly = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
  const fs::perms enterOnly = fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
  fs::permissions(At("tree/b"), listOnly);
  fs::permissions(At("tree/c/d"), enterOnly);
  fs::permissions(At("tree/c/e"), fs::perms::none);
  fs::permissions(At("tree/c/f"), listOnly);
  fs::permissions(At("tree/c/i/j"), listOnly);

  const ChildWalk walk = WalkInChild({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}, {At("tree")});
  EXPECT_EQ(Shown(walk.entries),
            (std::vector<std::string>{"D T/tree/.", "D T/tree/..", "F T/tree/a.txt", "D T/tree/b", "D T/tree/c",
                                      "D T/tree/c/.", "D T/tree/c/..", "D T/tree/c/d", "D T/tree/c/e", "D T/tree/c/f",
                                      "F T/tree/c/h.txt", "D T/tree/c/i", "D T/tree/c/i/.", "D T/tree/c/i/..",
                                      "D T/tree/c/i/j", "F T/tree/c/i/k.txt", "F T/tree/c/l.txt", "F T/tree/m.txt",
                                      "D T/tree/n", "D T/tree/n/.", "D T/tree/n/..", "F T/tree/n/o.txt"}))
      << walk.output;
  std::vector<std::string> expectedLog;
  for (const char* skipped : {"b", "c/d", "c/e", "c/f", "c/i/j"}) {
    expectedLog.push_back("ERROR: cannot scan : [T/tree/" + std::string(skipped) + "] (error " +
                          std::to_string(EACCES) + ")");
  }
  EXPECT_EQ(Shown(walk.log), expectedLog);
}

// Deep walks keep only some directories open and reopen the others by name
// from an open ancestor. A directory replaced meanwhile by a look-alike must
// not be walked in its place: what lay below it is reported as not scanned,
// and the walk goes on elsewhere.
TEST_F(ScanTest, DirectoryReplacedWhileItsHandleWasClosedIsNotWalkedInItsPlace) {
  constexpr int kDepth = 40;
  constexpr int kReplaced = 5;
  // Level k is "d" k times; each has a subdirectory "s" with one file, met after "d".
  auto build = [&](const std::string& top, const std::string& file) {
    std::string level = top;
    for (int k = 0; k <= kDepth; ++k) {
      MakeFile(level + "/s/" + file);
      if (k < kDepth) level += "/d";
    }
    return level;
  };
  const std::string bottom = build("walk", "f.txt");
  build("lookalike", "other.txt");
  std::string replaced = "walk";
  for (int k = 0; k < kReplaced; ++k) replaced += "/d";

  std::vector<std::string> files;
  bool swapped = false;
  ScanRoot root;
  root.SetPath(platform::FromNative(At("walk")));
  for (auto it = root.begin(), end = root.end(); it != end; ++it) {
    const ScanEntry entry = *it;
    if (entry.isDirectory) continue;
    files.push_back(Shown(platform::ToNative(entry.path)));
    // At the deepest file, level 5 is moved away and a copy holding other.txt files is put in its
    // place.
    if (!swapped && files.back() == "T/" + bottom + "/s/f.txt") {
      fs::rename(At(replaced), At("moved"));
      fs::rename(At("lookalike"), At(replaced));
      swapped = true;
    }
  }
  ASSERT_TRUE(swapped);
  for (const std::string& file : files) EXPECT_EQ(file.find("other.txt"), std::string::npos) << file;
  // Above the replaced directory, and below it down to the walk's deepest point, nothing is lost.
  std::string level = "T/walk";
  // Levels 0 to 4 lie above the replaced directory and must still give their files.
  for (int k = 0; k < kReplaced; ++k, level += "/d") {
    EXPECT_NE(std::find(files.begin(), files.end(), level + "/s/f.txt"), files.end()) << level;
  }
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  for (const std::string& line : log) {
    // Every log line names an "s" directory under the replaced path, so only the siblings still
    // pending below the swap are skipped.
    EXPECT_EQ(line.rfind("ERROR: cannot scan : [T/" + replaced + "/", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 3), "/s]") << line;
  }
}

// Bind-mounting "top" onto "top/inner/loop" makes loop a directory already being walked, and
// mounting /proc onto "top/proc" puts a pseudo file system inside the tree. Each is yielded as "D"
// but not entered, with one log line apiece.
TEST_F(ScanTest, DirectoryAlreadyOnTheStackOrOnAPseudoFileSystemIsNotEntered) {
  if (RunAsWalkChild()) return;
  MakeFile("top/f.txt");
  MakeDirectory("top/inner/loop");
  MakeDirectory("top/proc");
  // The mounts live in the child's own mount namespace only.
  const ChildWalk walk = WalkInChild({"timeout", "60", "unshare", "--mount", "--propagation", "private"},
                                     {At("top")}, {At("top"), At("top/inner/loop"), "/proc", At("top/proc")});
  EXPECT_EQ(Shown(walk.entries),
            (std::vector<std::string>{"D T/top/.", "D T/top/..", "F T/top/f.txt", "D T/top/inner", "D T/top/inner/.",
                                      "D T/top/inner/..", "D T/top/inner/loop", "D T/top/proc"}))
      << walk.output;
  EXPECT_EQ(Shown(walk.log), (std::vector<std::string>{"ERROR: cannot scan : [T/top/inner/loop]",
                                                       "ERROR: cannot scan : [T/top/proc]"}));
}

}  // namespace

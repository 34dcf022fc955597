// Root restores files in folders that other users own or share. A restored
// file must grant nobody more than its encrypted input did: not while it is
// being written, not through what its folder passes on, and not by keeping a
// file someone else planted under its name.
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "support/cleaning_fixture.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace restored_access {

constexpr uid_t kNobody = 65534;
constexpr uid_t kUser = 4242;  // an ordinary user with no entry in the password file

struct stat StatOf(const fs::path& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The file's access list as the kernel stores it; empty when it has none.
std::string AccessList(const fs::path& path) {
  char value[1024];
  const ssize_t size = ::lgetxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
  return size > 0 ? std::string(value, static_cast<std::size_t>(size)) : std::string();
}

void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

void Own(const fs::path& path, uid_t user, gid_t group, mode_t mode) {
  ASSERT_EQ(::chown(path.c_str(), user, group), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

bool WaitFor(const fs::path& file) {
  for (int i = 0; i < 2000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return fs::exists(file);
}

class RestoredAccessTest : public CleaningTest {
 protected:
  RestoredAccessTest() {
    plain_ = PlainContent(5000, 71);
    // A type the check does not judge: the content is no document.
    encrypted_ = ReadBytes(Encrypt(kXorNoHeader, "doc.dat", plain_));
    fs::remove(work_ / "doc.dat.xqz");
    fs::permissions(work_.path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  }
  // "doc.dat.xqz" in a new folder of the tree.
  fs::path Input(const std::string& folder) {
    fs::create_directories(work_ / folder);
    const fs::path input = work_ / folder / "doc.dat.xqz";
    WriteBytes(input, encrypted_);
    return input;
  }

  std::string plain_;
  std::string encrypted_;
};

// Owner, group, permission bits and access list of the restored file are the
// input's, whatever the folder would give a file created in it.
TEST_F(RestoredAccessTest, RestoredFileHasExactlyTheInputsAccess) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder)> folder;
    uid_t owner;
    gid_t group;
    mode_t mode;
    const char* inputList;  // setfacl -m entries for the input; none when null
  };
  const auto setgidFolder = [](const fs::path& folder) { Own(folder, kNobody, kNobody, 02775); };
  const auto defaultList = [](const fs::path& folder) {
    Own(folder, kNobody, kNobody, 0755);
    Shell("setfacl -d -m u:" + std::to_string(kNobody) + ":rw " + folder.string());
  };
  const std::vector<Case> cases = {
      {"root's 640 file in a setgid folder of another user", setgidFolder, 0, 0, 0640, nullptr},
      {"root's 664 file in a setgid folder of another user", setgidFolder, 0, 0, 0664, nullptr},
      {"a user's 640 file under a default access list", defaultList, kUser, kUser, 0640, nullptr},
      {"a user's 644 file under a default access list", defaultList, kUser, kUser, 0644, nullptr},
      {"an access list that keeps a user out", [](const fs::path&) {}, kUser, kUser, 0644, "u:4243:---"},
      {"its own list under a folder's default list", defaultList, kUser, kUser, 0640, "u:4243:r--,g:4244:rw-"},
      {"a private file with a sticky bit", [](const fs::path&) {}, kUser, 0, 01600, nullptr},
  };
  // A list's mask shows in the group bits: the modes are read back.
  std::vector<mode_t> modes;
  std::vector<std::string> lists;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const fs::path input = Input("case" + std::to_string(i));
    c.folder(input.parent_path());
    Own(input, c.owner, c.group, c.mode);
    if (c.inputList != nullptr) Shell(std::string("setfacl -m ") + c.inputList + " " + input.string());
    modes.push_back(StatOf(input).st_mode & 07777);
    lists.push_back(AccessList(input));
  }
  const ProcessResult run = Clean({"/s", "/k", std::to_string(kXorNoHeader), work_.path().string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const fs::path folder = work_ / ("case" + std::to_string(i));
    ASSERT_TRUE(fs::exists(folder / "doc.dat.xqz.backup_by_ovex")) << run.output;
    EXPECT_TRUE(SameBytes(ReadBytes(folder / "doc.dat"), plain_));
    const struct stat st = StatOf(folder / "doc.dat");
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, modes[i]);
    EXPECT_EQ(AccessList(folder / "doc.dat"), lists[i]) << "the access list is not the input's";
  }
}

// A copy of a set-id program must not run as its owner from a user's folder;
// user attributes travel with the file.
TEST_F(RestoredAccessTest, SetIdBitsAreDroppedAndToldUserAttributesKept) {
  const fs::path setuid = Input("setuid");
  Own(setuid, 0, 0, 04755);
  const fs::path setgid = Input("setgid");
  Own(setgid, 0, 0, 02750);
  ASSERT_EQ(::setxattr(setgid.c_str(), "user.origin", "scanner", 7, 0), 0);
  const fs::path report = logs_ / "report.jsonl";
  const ProcessResult run =
      Clean({"/s", "/r", report.string(), "/k", std::to_string(kXorNoHeader), work_.path().string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(StatOf(work_ / "setuid" / "doc.dat").st_mode & 07777, 0755u);
  EXPECT_EQ(StatOf(work_ / "setgid" / "doc.dat").st_mode & 07777, 0750u);
  for (const char* folder : {"setuid", "setgid"}) {
    const std::string output = (work_ / folder / "doc.dat").string();
    EXPECT_TRUE(LogHas("WARNING: set-id bits of [" + output + "] not restored")) << folder;
  }
  char value[16] = {};
  EXPECT_EQ(::getxattr((work_ / "setgid" / "doc.dat").c_str(), "user.origin", value, sizeof value), 7);
  EXPECT_EQ(std::string(value), "scanner");
  const std::string records = ReadBytes(report);
  std::size_t dropped = 0;
  for (std::size_t at = records.find("\"setid_dropped\":true"); at != std::string::npos;
       at = records.find("\"setid_dropped\":true", at + 1)) {
    ++dropped;
  }
  EXPECT_EQ(dropped, 2u) << records;
}

// Another user opens every file that appears in a shared folder and keeps it
// open. The temporary output holds another user's private plaintext, so it
// must be closed to everyone else from the moment it exists; a delay before
// the change of owner widens any gap the run leaves.
TEST_F(RestoredAccessTest, AWatcherInASharedFolderReadsNoTemporaryOutput) {
  ASSERT_EQ(std::system("command -v strace >/dev/null"), 0) << "strace is needed (scripts/install-deps.sh)";
  constexpr int kFiles = 30;
  const fs::path shared = work_ / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  for (int i = 0; i < kFiles; ++i) {
    const fs::path input = shared / ("doc" + std::to_string(i) + ".dat.xqz");
    WriteBytes(input, encrypted_);
    Own(input, kUser, kUser, 0600);
  }
  const fs::path watch = work_ / "watch";  // the watcher's own files
  fs::create_directories(watch);
  fs::permissions(watch, fs::perms::all);
  const std::vector<std::string> watcher = {
      "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", NEW_FILE_WATCHER, shared.string(),
      (watch / "ready").string(), (watch / "stop").string(), (watch / "seen").string()};
  const pid_t child = StartProcess(watcher);
  ASSERT_TRUE(WaitFor(watch / "ready")) << "the watcher did not start";
  ProcessOptions options;
  // A leak check cannot run under a tracer: the sanitizer build would fail the run for it.
  options.prefix = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-o", "/dev/null", "-e",
                    "inject=fchown:delay_enter=20000"};
  const ProcessResult run = Clean({"/s", "/k", std::to_string(kXorNoHeader), shared.string()}, options);
  WriteBytes(watch / "stop", "");
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_TRUE(SameBytes(ReadBytes(shared / ("doc" + std::to_string(i) + ".dat")), plain_)) << i;
  }
  int opened = -1;
  int read = -1;
  std::istringstream(ReadBytes(watch / "seen")) >> opened >> read;
  EXPECT_EQ(read, 0) << "the watcher read plaintext of another user's private file";
  EXPECT_EQ(opened, 0) << "the watcher could open a new file of the run";
}

// A file already under the output's name with the decrypted bytes is taken
// as the restored file of an earlier run cut short only when it is what that
// run would have left: the input's owner, one name, no wider access.
// Otherwise it is an existing file like any other: kept after No, replaced
// after Yes.
TEST_F(RestoredAccessTest, APlantedRestoredFileIsNotTakenAsAlreadyInPlace) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& existing)> plant;
    const char* switchUsed;
    bool inPlace;   // accepted as already restored
    bool replaced;  // replaced by the run's own output
  };
  const auto planted = [](const fs::path& existing) { Own(existing, kNobody, kNobody, 0644); };
  const std::vector<Case> cases = {
      {"another user's file, silent run", planted, "/s", false, false},
      {"another user's file, forced run", planted, "/f", false, true},
      {"the owner's file, wider than the input", [](const fs::path& p) { Own(p, kUser, kUser, 0666); }, "/s", false,
       false},
      {"the owner's file with a second name",
       [](const fs::path& p) {
         Own(p, kUser, kUser, 0600);
         fs::create_hard_link(p, p.parent_path().parent_path() / "elsewhere");
       },
       "/s", false, false},
      {"what a run cut short leaves", [](const fs::path& p) { Own(p, kUser, kUser, 0600); }, "/s", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = work_ / "home";
    fs::remove_all(folder);
    fs::remove_all(work_ / "elsewhere");
    const fs::path input = Input("home");
    Own(folder, kNobody, kNobody, 01777);
    Own(input, kUser, kUser, 0600);
    const fs::path existing = folder / "doc.dat";
    WriteBytes(existing, plain_);
    c.plant(existing);
    const fs::path report = logs_ / "report.jsonl";
    const ProcessResult run =
        Clean({c.switchUsed, "/r", report.string(), "/k", std::to_string(kXorNoHeader), folder.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const bool moved = fs::exists(folder / "doc.dat.xqz.backup_by_ovex");
    EXPECT_EQ(moved, c.inPlace || c.replaced) << run.output;
    EXPECT_EQ(ReadBytes(report).find("already_in_place") != std::string::npos, c.inPlace);
    const struct stat st = StatOf(existing);
    EXPECT_TRUE(SameBytes(ReadBytes(existing), plain_));
    if (c.replaced) {
      EXPECT_EQ(st.st_uid, kUser);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(st.st_nlink, 1u);
    }
    if (!moved) {
      EXPECT_EQ(ReadBytes(input), encrypted_) << "the input must stay as it was";
    }
  }
}

// Root meets a file of another user's that lives elsewhere too (other
// names, or a link named on the command line leads to it) in a folder that
// user does not own: a copy of it does not belong there.
TEST_F(RestoredAccessTest, AnotherUsersFileFromElsewhereIsLeftInAFolderTheyDoNotOwn) {
  struct Case {
    const char* what;
    uid_t folderOwner;
    bool symbolic;
    const char* refusal;  // none: cleaned
  };
  const std::vector<Case> cases = {
      {"a hard link in a folder of root's", 0, false, "has 1 other names"},
      {"a hard link in the file owner's own folder", kNobody, false, nullptr},
      {"a symbolic link in a folder of root's", 0, true, "is a symbolic link to a file of another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = work_ / "links";
    fs::remove_all(folder);
    fs::remove_all(work_ / "elsewhere");
    const fs::path original = Input("elsewhere");
    Own(original, kNobody, kNobody, 0600);
    fs::create_directories(folder);
    const fs::path input = folder / "doc.dat.xqz";
    if (c.symbolic) {
      fs::create_symlink(original, input);
    } else {
      fs::create_hard_link(original, input);
    }
    Own(folder, c.folderOwner, c.folderOwner, 0755);
    const ProcessResult run = Clean({"/s", "/k", std::to_string(kXorNoHeader), input.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(fs::exists(folder / "doc.dat"), c.refusal == nullptr) << run.output;
    if (c.refusal != nullptr) {
      EXPECT_TRUE(LogHas("INFO: Not cleaned [" + input.string() + "], " + c.refusal)) << run.output;
      EXPECT_EQ(ReadBytes(original), encrypted_);
    }
  }
}

// A name that appears under the output's name while the output is written
// (another user's file, put there after the run looked) is never replaced
// without a Yes: the file is not cleaned and its input stays.
TEST_F(RestoredAccessTest, AFileThatAppearsUnderTheOutputsNameMeanwhileIsNotReplaced) {
  ASSERT_EQ(std::system("command -v strace >/dev/null"), 0) << "strace is needed (scripts/install-deps.sh)";
  const fs::path input = Input("late");
  const fs::path report = logs_ / "report.jsonl";
  // The commit's sync is held back; the plant lands once the temporary is there.
  std::thread plant([&] {
    for (int i = 0; i < 4000; ++i) {
      for (const auto& entry : fs::directory_iterator(input.parent_path())) {
        if (entry.path().extension() == ".partial") {
          WriteBytes(input.parent_path() / "doc.dat", "another user's file");
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  ProcessOptions options;
  options.prefix = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-o", "/dev/null", "-e",
                    "inject=syncfs:delay_enter=1500000"};
  const ProcessResult run =
      Clean({"/s", "/r", report.string(), "/k", std::to_string(kXorNoHeader), input.parent_path().string()}, options);
  plant.join();
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadBytes(input.parent_path() / "doc.dat"), "another user's file");
  EXPECT_EQ(ReadBytes(input), encrypted_);
  EXPECT_NE(ReadBytes(report).find("\"outcome\":\"not cleaned\""), std::string::npos) << ReadBytes(report);
  for (const auto& entry : fs::directory_iterator(input.parent_path())) {
    EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
  }
}

// A user who cleans their own read-only file gets it back read-only: the
// run's mark goes on and off while the owner may still write the file.
TEST_F(RestoredAccessTest, AUserCleansTheirOwnReadOnlyFile) {
  const fs::path input = Input("own");
  Own(input.parent_path(), kNobody, kNobody, 0755);
  Own(input, kNobody, kNobody, 0444);
  fs::permissions(logs_.path(), fs::perms::all);
  fs::permissions(tool_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  ProcessOptions options;
  options.prefix = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  const ProcessResult run = Clean({"/s", "/k", std::to_string(kXorNoHeader), input.parent_path().string()}, options);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const fs::path output = input.parent_path() / "doc.dat";
  EXPECT_TRUE(SameBytes(ReadBytes(output), plain_)) << run.output;
  EXPECT_EQ(StatOf(output).st_mode & 07777, 0444u);
  EXPECT_EQ(::getxattr(output.c_str(), "user.vaultmoth.run", nullptr, 0), -1) << "the run's mark was left on";
}

}  // namespace restored_access

// Trees a user (or an attacker) may hand the cleaner: things named like
// encrypted files that are no files, links leading round or out, depth beyond
// what paths can name, and names that could upset a terminal or a log.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include "support/cleaning_fixture.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

const std::string kKey = std::to_string(kAes128);

std::string ReadAt(int directory, const char* name) {
  std::string bytes;
  const int fd = ::openat(directory, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(missing)";
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

// FIFOs and devices named like encrypted files, link loops and links out of
// the target, around one real encrypted file: the run must end, clean the one
// file, and neither read, follow nor touch anything else.
TEST_F(CleaningTest, SpecialFilesAndLinksInTheTreeAreNeitherReadNorFollowed) {
  TempDir outside;
  const std::string secretPlain = PlainContent(30000, 31);
  WriteBytes(outside / "secret.doc.kx9", ReadBytes(Encrypt(kAes128, "secret.doc", secretPlain)));
  fs::remove(work_ / "secret.doc.kx9");
  const std::string secret = ReadBytes(outside / "secret.doc.kx9");
  const fs::path tree = work_ / "tree";
  fs::create_directories(tree / "sub");
  const std::string plain = PlainContent(30000, 32);
  fs::rename(Encrypt(kAes128, "real.doc", plain), tree / "sub" / "real.doc.kx9");
  ASSERT_EQ(::mkfifo((tree / "pipe.doc.kx9").c_str(), 0644), 0);
  ASSERT_EQ(::mknod((tree / "zero.doc.kx9").c_str(), S_IFCHR | 0644, makedev(1, 5)), 0);
  fs::create_directory_symlink(tree, tree / "sub" / "up");        // a loop back to the target
  fs::create_symlink("ring-b.doc.kx9", tree / "ring-a.doc.kx9");  // a loop of file links
  fs::create_symlink("ring-a.doc.kx9", tree / "ring-b.doc.kx9");
  fs::create_symlink(outside / "secret.doc.kx9", tree / "out.doc.kx9");
  fs::create_directory_symlink(outside.path(), tree / "outdir");

  ProcessOptions options;
  options.prefix = {"timeout", "30"};  // a read from the FIFO would block for ever
  const ProcessResult run = Clean({"/s", "/k", kKey, tree.string()}, options);
  ASSERT_EQ(run.exitCode, 0) << run.output;

  EXPECT_TRUE(SameBytes(ReadBytes(tree / "sub" / "real.doc"), plain));
  EXPECT_EQ(NamesIn(tree / "sub"), (std::vector<std::string>{"real.doc", "real.doc.kx9.backup_by_ovex", "up"}));
  EXPECT_EQ(NamesIn(tree), (std::vector<std::string>{"out.doc.kx9", "outdir", "pipe.doc.kx9", "ring-a.doc.kx9",
                                                   "ring-b.doc.kx9", "sub", "zero.doc.kx9"}));
  EXPECT_TRUE(fs::is_fifo(tree / "pipe.doc.kx9"));
  EXPECT_TRUE(fs::is_character_file(tree / "zero.doc.kx9"));
  EXPECT_TRUE(SameBytes(ReadBytes(outside / "secret.doc.kx9"), secret));
  EXPECT_EQ(NamesIn(outside.path()), std::vector<std::string>{"secret.doc.kx9"});
  EXPECT_TRUE(LogHas("INFO: 1 infected files found."));
}

// A file 10,000 directories down has a path longer than the system takes:
// the run reports it, leaves it alone and still cleans the rest.
TEST_F(CleaningTest, FileTenThousandLevelsDownIsReportedAndLeftAlone) {
  constexpr int kDepth = 10000;
  const fs::path tree = work_ / "deep";
  fs::create_directory(tree);
  const std::string topPlain = PlainContent(20000, 33);
  fs::rename(Encrypt(kAes128, "top.doc", topPlain), tree / "top.doc.kx9");
  const fs::path bottomFile = Encrypt(kAes128, "bottom.doc", PlainContent(20000, 34));
  const std::string bottomBytes = ReadBytes(bottomFile);
  int fd = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string bottomPath = tree.string();
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    bottomPath += "/d";
  }
  ASSERT_EQ(::renameat(AT_FDCWD, bottomFile.c_str(), fd, "bottom.doc.kx9"), 0);

  const ProcessResult run = Clean({"/s", "/k", kKey, tree.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(tree / "top.doc"), topPlain));
  EXPECT_TRUE(SameBytes(ReadAt(fd, "bottom.doc.kx9"), bottomBytes));
  EXPECT_EQ(ReadAt(fd, "bottom.doc"), "(missing)");
  EXPECT_TRUE(LogHas("ERROR: cannot scan : [" + bottomPath + "/bottom.doc.kx9] (error " +
                     std::to_string(ENAMETOOLONG) + ")"));
  ::close(fd);
  ASSERT_EQ(std::system(("rm -rf '" + (tree / "d").string() + "'").c_str()), 0);
}


// A user's tree with directories the user may list but not enter (mode 600)
// at two depths: each is skipped with its one log line, and the encrypted
// files after it, at its level and above, are cleaned.
TEST_F(CleaningTest, DirectoriesTheUserCannotEnterDoNotHideTheFilesAfterThem) {
  const fs::path tree = work_ / "tree";
  const struct {
    std::string name;
    bool reachable;
  } files[] = {{"a/hidden.doc", false}, {"b/after.doc", true}, {"c.doc", true},
               {"d/e/deep.doc", false}, {"d/f/g.doc", true},   {"z/last.doc", true}};
  std::vector<std::string> plains;
  for (std::size_t i = 0; i < std::size(files); ++i) {
    plains.push_back(PlainContent(20000 + i, 60 + static_cast<unsigned>(i)));
    fs::create_directories((tree / files[i].name).parent_path());
    fs::rename(Encrypt(kAes128, "file.doc", plains.back()), tree / (files[i].name + ".kx9"));
  }
  ASSERT_EQ(::chown(tree.c_str(), 65534, 65534), 0);
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
  }
  fs::permissions(work_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(logs_.path(), fs::perms::all);
  fs::permissions(tool_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const fs::perms listOnly = fs::perms::owner_read | fs::perms::owner_write;
  fs::permissions(tree / "a", listOnly);
  fs::permissions(tree / "d" / "e", listOnly);

  ProcessOptions options;
  options.prefix = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  const ProcessResult run = Clean({"/s", "/k", kKey, tree.string()}, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  fs::permissions(tree / "a", fs::perms::owner_all);
  fs::permissions(tree / "d" / "e", fs::perms::owner_all);
  for (std::size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(files[i].name);
    EXPECT_EQ(fs::exists(tree / files[i].name), files[i].reachable);
    if (files[i].reachable) {
      EXPECT_TRUE(SameBytes(ReadBytes(tree / files[i].name), plains[i]));
    }
  }
  EXPECT_TRUE(LogHas("ERROR: cannot scan : [" + (tree / "a").string() + "] (error " + std::to_string(EACCES) + ")"));
  EXPECT_TRUE(LogHas("ERROR: cannot scan : [" + (tree / "d" / "e").string() + "] (error " + std::to_string(EACCES) +
                     ")"));
  EXPECT_TRUE(LogHas("INFO: 4 infected files found."));
}

// Names that are hard to show: each is cleaned under its real name, and
// neither the piped console output nor a log line carries an ESC, a line
// break or a direction control of its own.
TEST_F(CleaningTest, UnprintableNamesAreShownSafelyAndCleaned) {
  const std::string names[] = {
      "two\nlines.doc",
      "\x1b[31mred\x1b]0;title\x07.doc",
      "bad\xff\xfe utf8.doc",
      std::string(251, 'n'),  // 255 bytes once ".kx9" is added
      "invoice\u202Efdp.exe.doc",  // would show as "invoiceexe.pdf.doc"
  };
  std::vector<std::string> plains;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    plains.push_back(PlainContent(20000 + i, 40 + static_cast<unsigned>(i)));
    Encrypt(kAes128, names[i], plains.back());
  }
  ASSERT_EQ((work_ / (names[3] + ".kx9")).filename().string().size(), 255u);

  const ProcessResult run = Clean({"/s", "/k", kKey, work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(SameBytes(ReadBytes(work_ / names[i]), plains[i]));
  }
  // A backup name would pass 255 bytes: the move fails, the input stays
  // beside its output, and the file is told and counted apart.
  const std::string longInput = (work_ / (names[3] + ".kx9")).string();
  EXPECT_TRUE(fs::exists(longInput));
  EXPECT_TRUE(LogHas("WARNING: Can't (backup) move file: [" + longInput + "] to [" + longInput +
                     ".backup_by_ovex], File name too long (error " + std::to_string(ENAMETOOLONG) + ")"));
  EXPECT_TRUE(LogHas("INFO: Cleaned without backup [" + longInput + "]"));
  EXPECT_TRUE(LogHasPrefix("INFO: Summary: 5 scanned, 4 cleaned, 1 cleaned without backup, 0 not cleaned"));
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("two\nlines"), std::string::npos);
  EXPECT_EQ(run.output.find("\u202E"), std::string::npos);
  EXPECT_NE(run.output.find("invoice?fdp.exe.doc"), std::string::npos) << run.output;
  int cleaned = 0;
  for (const std::string& body : LogBodies()) {
    EXPECT_EQ(body.find_first_of("\x1b\n\r"), std::string::npos) << body;
    EXPECT_EQ(body.find("\u202E"), std::string::npos) << body;
    if (body.rfind("INFO: Cleaned [", 0) == 0) ++cleaned;
  }
  EXPECT_EQ(cleaned, 4);
  EXPECT_TRUE(LogHas("INFO: Cleaned [" + (work_ / "invoice\\u202Efdp.exe.doc.kx9").string() + "]"));
  EXPECT_TRUE(LogHas("INFO: Cleaned [" + (work_ / "two?lines.doc.kx9").string() + "]"));
  EXPECT_TRUE(LogHas("INFO: Cleaned [" + (work_ / "bad\\xFF\\xFE utf8.doc.kx9").string() + "]"));
}

// The same file named twice: the second time it has already been moved
// aside, which is reported (by its directory, as for any missing name); the
// restored file and the backup stay as made.
TEST_F(CleaningTest, SameFileNamedTwiceIsCleanedOnceAndReported) {
  const std::string plain = PlainContent(25000, 50);
  const fs::path encrypted = Encrypt(kAes128, "twice.doc", plain);
  const std::string bytes = ReadBytes(encrypted);

  const ProcessResult run = Clean({"/s", "/f", "/k", kKey, encrypted.string(), encrypted.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "twice.doc"), plain));
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "twice.doc.kx9.backup_by_ovex"), bytes));
  EXPECT_EQ(NamesIn(work_.path()), (std::vector<std::string>{"twice.doc", "twice.doc.kx9.backup_by_ovex"}));
  EXPECT_TRUE(LogHas("INFO: 1 infected files found."));
  EXPECT_TRUE(LogHas("WARNING: Invalid Path [" + work_.path().string() + "]"));
}

}  // namespace

// The cleaner run as a real process on files encrypted by the key tool.
#include <sys/stat.h>

#include <filesystem>

#include "support/cleaning_fixture.h"
#include "typecheck/file_signatures.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

// Content named as a known type starts with that type's signature, as a real
// file would: the cleaner refuses output that does not.
std::string AsItsType(const std::string& name, std::string content) {
  std::wstring extension;
  // The extension is the text after the last dot; for a name without one, rfind gives npos, and
  // npos + 1 wraps to 0, so the whole name is taken. Each byte is widened to its own wide
  // character.
  for (const char ch : name.substr(name.rfind('.') + 1)) extension += static_cast<wchar_t>(ch);
  if (const FileSignature* signature = SignatureForExtension(extension)) {
    const std::string_view pattern = signature->patterns.front().bytes;
    // Overwrites the start with the signature's first pattern, which keeps the length as it was
    // when the content is at least that long; a name with no known signature keeps its content
    // unchanged.
    content.replace(0, pattern.size(), pattern);
  }
  return content;
}

struct KindCase {
  const char* what;
  int key;
  std::string name;  // the plain file's name; its first character seeds TEA variants
  std::size_t size;
  std::string shown = {};  // how the log shows the name, when that differs
};

TEST_F(CleaningTest, RestoresEveryKindByteExact) {
  const std::vector<KindCase> cases = {
      {"xor, no header", kXorNoHeader, "letter.dat", 20000},
      {"xor, header 37, region past the first chunk", kXorOddHeader, "big.bin", 2500003},
      {"xor, file ends inside the region", kXorOddHeader, "short.bin", 5001},
      {"tea 16 rounds", kTea16, "Zeta.doc", 2000000},
      {"tea, name starting with a byte >= 0x80", kTea64, "\xC3\xA9t\xC3\xA9.xls", 300007},
      {"tea, name that is not valid UTF-8", kTea64, "\xFFraw.bin", 70001, "\\xFFraw.bin"},
      {"aes-128", kAes128, "photo.png", 1500009},
      {"aes-128, output large enough to be flushed while it is written", kAes128, "archive.bin", 20000003},
      {"aes-256, file shorter than the region", kAes256, "notes.dat", 4099},
  };
  // The cases run one after another in the same work directory, each under its own file name.
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const KindCase& c = cases[k];
    SCOPED_TRACE(c.what);
    // Each case gets its own seed, so no two cases share content.
    const std::string plain = AsItsType(c.name, PlainContent(c.size, static_cast<unsigned>(k)));
    const fs::path encrypted = Encrypt(c.key, c.name, plain);
    const std::string encryptedBytes = ReadBytes(encrypted);
    // If encryption left the bytes unchanged, the byte-exact restore below would prove nothing.
    ASSERT_FALSE(SameBytes(encryptedBytes, plain));
    const ProcessResult run = Clean({"/s", "/k", std::to_string(c.key), encrypted.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(SameBytes(ReadBytes(work_ / c.name), plain));
    // The input's name must be free afterwards, and its bytes kept under that name plus
    // ".backup_by_ovex".
    EXPECT_FALSE(fs::exists(encrypted));
    EXPECT_TRUE(SameBytes(ReadBytes(encrypted.string() + ".backup_by_ovex"), encryptedBytes));
    // For a name that is not valid UTF-8, the log shows an escaped form: the escaped plain name
    // plus the encrypted file's extension. Otherwise it shows the path as it is.
    const std::string shown = c.shown.empty() ? encrypted.string() : (work_ / c.shown).string() + encrypted.extension().string();
    EXPECT_TRUE(LogHas("INFO: Cleaned [" + shown + "]"));
    EXPECT_TRUE(LogHas("INFO: 1 infected files found."));
  }
}

TEST_F(CleaningTest, AutoKeyRunCleansATreeOfXorTeaAndAesFiles) {
  const std::vector<KindCase> cases = {
      {"xor", kXorOddHeader, "letter.dat", 30000},
      {"tea", kTea16, "Zeta.doc", 60000},
      {"aes", kAes128, "photo.png", 40000},
  };
  // File k goes into places[k]: the root, one level down and two levels down, so the walk must
  // descend.
  const std::vector<fs::path> places = {work_.path(), work_ / "sub", work_ / "sub" / "deeper"};
  fs::create_directories(places.back());
  // A decoy that no stored key is for: the automatic run must leave it untouched and not count it.
  WriteBytes(work_ / "sub" / "readme.dat", "no stored key is for this file");
  std::vector<std::string> plains;
  std::vector<fs::path> encrypted;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    plains.push_back(AsItsType(cases[k].name, PlainContent(cases[k].size, static_cast<unsigned>(k))));
    const fs::path made = Encrypt(cases[k].key, cases[k].name, plains.back());
    encrypted.push_back(places[k] / made.filename());
    // Moves a file only where its place differs from where Encrypt wrote it.
    if (made != encrypted.back()) fs::rename(made, encrypted.back());
  }

  // No key is given: "/x" must pick a stored key for each file, and the log names that key once
  // per file.
  const ProcessResult run = Clean({"/s", "/x", work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(LogHas("INFO: Init: CleanerMode(AutoKey)"));
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].what);
    EXPECT_TRUE(SameBytes(ReadBytes(places[k] / cases[k].name), plains[k]));
    EXPECT_TRUE(fs::exists(encrypted[k].string() + ".backup_by_ovex"));
    EXPECT_TRUE(LogHas("INFO: Key " + std::to_string(cases[k].key) + " chosen for [" + encrypted[k].string() + "]"));
  }
  EXPECT_EQ(ReadBytes(work_ / "sub" / "readme.dat"), "no stored key is for this file");
  // Three, not four: the decoy is not counted.
  EXPECT_TRUE(LogHas("INFO: 3 infected files found."));

  // A forced run hands over every file; one of no stored key's extension is refused.
  const ProcessResult forced = Clean({"/f", "/x", (work_ / "sub" / "readme.dat").string()});
  EXPECT_EQ(forced.exitCode, 0) << forced.output;
  EXPECT_TRUE(LogHas("INFO: Not cleaned [" + (work_ / "sub" / "readme.dat").string() +
                     "], no stored key is for its extension"));
  EXPECT_EQ(ReadBytes(work_ / "sub" / "readme.dat"), "no stored key is for this file");
}

TEST_F(CleaningTest, WalksADirectoryAndKeepsThePermissionsOfTheInput) {
  const std::string plain = PlainContent(50000, 1);
  const fs::path encrypted = Encrypt(kAes128, "sheet.xls", plain);
  ::chmod(encrypted.c_str(), 0640);
  const ProcessResult run = Clean({"/s", "/k", std::to_string(kAes128), work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "sheet.xls"), plain));
  struct stat st{};
  ASSERT_EQ(::stat((work_ / "sheet.xls").c_str(), &st), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(CleaningTest, KeyDetectionStarsContentMatchesAndAddsNameMatches) {
  const fs::path withRuns = Encrypt(kTea16, "runs.doc", PlainContent(100000, 2, true));
  // "/a" only detects keys and reports them, in the log and on standard output.
  const ProcessResult run = Clean({"/s", "/a", withRuns.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The content names the key (with a star); its extension names it too, once.
  EXPECT_TRUE(LogHas("Probably keys for file [" + withRuns.string() + "]: " + std::to_string(kTea16) + "* "));
  EXPECT_NE(run.output.find("Probably keys: " + std::to_string(kTea16) + "* "), std::string::npos);
  EXPECT_TRUE(fs::exists(withRuns)) << "detection must not clean";

  // With the third PlainContent flag off, only the name points to the key, so it is listed without
  // a star.
  const fs::path noRuns = Encrypt(kAes256, "plain.doc", PlainContent(100000, 3, false));
  Clean({"/s", "/a", noRuns.string()});
  EXPECT_TRUE(LogHas("Probably keys for file [" + noRuns.string() + "]: " + std::to_string(kAes256) + " "));
  // A key that fits by name means the recovery hint must not be printed.
  EXPECT_FALSE(LogHasPrefix("INFO: No stored key fits"));
}

// A file no stored key fits, of an extension none has: key recovery may help.
TEST_F(CleaningTest, KeyDetectionPointsToRecoveryWhereNoStoredKeyFits) {
  // The extension ".new" belongs to no stored key.
  WriteBytes(work_ / "notes.odt.new", PlainContent(20000, 5, false));
  const ProcessResult run = Clean({"/s", "/a", work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string hint =
      "No stored key fits 1 files of other extensions: \"vaultmoth-keytool recover\" may find an XOR key from such files";
  EXPECT_TRUE(LogHas("INFO: " + hint));
  // The hint goes to standard output as well as to the log.
  EXPECT_NE(run.output.find(hint), std::string::npos) << run.output;
}

TEST_F(CleaningTest, ExternalKeyFileBesideTheExecutableCleans) {
  ProcessOptions keytool;
  keytool.executable = KeytoolExecutable();
  // The key tool writes the one key into "decoder.keys" in tool_, the file that "/b" reads; the
  // log must then show the external key mode.
  ASSERT_EQ(RunProcess({"keyfile", KeyList().string(), std::to_string(kTea64), (tool_ / "decoder.keys").string()},
                       keytool).exitCode,
            0);
  const std::string plain = AsItsType("budget.xls", PlainContent(30000, 4));
  const fs::path encrypted = Encrypt(kTea64, "budget.xls", plain);
  const ProcessResult run = Clean({"/s", "/b", encrypted.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "budget.xls"), plain));
  EXPECT_TRUE(LogHas("INFO: Init: CleanerMode(ExternalKey)"));
}

// Nobody said Yes: a silent run, and a run whose output goes to a pipe, where
// nobody sees the question.
TEST_F(CleaningTest, UnansweredRunLeavesAnExistingOutputAndTheInputAlone) {
  const fs::path encrypted = Encrypt(kXorNoHeader, "a.dat", PlainContent(9000, 5));
  // A file already holds the output name; both runs must leave it and the input as they were.
  WriteBytes(work_ / "a.dat", "keep me");
  const std::string before = ReadBytes(encrypted);
  for (const bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "piped");
    std::vector<std::string> arguments = {"/k", std::to_string(kXorNoHeader), encrypted.string()};
    // Without "/s" the run still gets no answer, because its output goes to a pipe.
    if (silent) arguments.insert(arguments.begin(), "/s");
    const ProcessResult run = Clean(arguments);
    EXPECT_EQ(ReadBytes(work_ / "a.dat"), "keep me");
    EXPECT_TRUE(SameBytes(ReadBytes(encrypted), before));
    EXPECT_TRUE(LogHas("INFO: Not cleaned [" + encrypted.string() + "], user doesn't allow modification of file [" +
                       (work_ / "a.dat").string() + "]"));
    const std::string question = "Do you want to overwrite the following file?\n" + (work_ / "a.dat").string() + " [NO]\n";
    // The question, with its default shown as "[NO]", is printed only in the run that is not
    // silent.
    EXPECT_EQ(run.output.find(question) != std::string::npos, !silent) << run.output;
  }
}

// Two inputs with one output name: the second must not silently replace
// the first one's output, even while both wait in the same batch.
TEST_F(CleaningTest, SecondInputOfTheSameOutputNameAsksFirst) {
  const std::string plain = PlainContent(4000, 9);
  // Walked first: "X" sorts before "x".
  const fs::path first = work_ / "same.dat.XQZ";
  fs::rename(Encrypt(kXorNoHeader, "same.dat", plain), first);
  const fs::path second = work_ / "same.dat.xqz";
  // The second input holds other content, so an output made from it, or its input being moved
  // aside, would show.
  WriteBytes(second, PlainContent(4000, 10));
  const std::string secondBefore = ReadBytes(second);
  const ProcessResult run = Clean({"/s", "/k", std::to_string(kXorNoHeader), work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The first input's output must hold its own plain content, not the second's.
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "same.dat"), plain));
  EXPECT_TRUE(SameBytes(ReadBytes(second), secondBefore)) << "the second input was moved aside";
  EXPECT_TRUE(LogHas("INFO: Not cleaned [" + second.string() + "], user doesn't allow modification of file [" +
                     (work_ / "same.dat").string() + "]"));
}

TEST_F(CleaningTest, ForcedRunReplacesAnExistingBackupAndNeverCleansItsOwnFiles) {
  const std::string plain = PlainContent(9000, 6);
  const fs::path encrypted = Encrypt(kXorNoHeader, "b.dat", plain);
  const std::string encryptedBytes = ReadBytes(encrypted);
  // A stale backup sits under the backup name; a forced run must replace it with the input's
  // current bytes.
  WriteBytes(encrypted.string() + ".backup_by_ovex", "old backup");
  const ProcessResult run = Clean({"/f", "/k", std::to_string(kXorNoHeader), work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "b.dat"), plain));
  EXPECT_TRUE(SameBytes(ReadBytes(encrypted.string() + ".backup_by_ovex"), encryptedBytes));
  // Its output and backup were made by this run: the walk passes over them.
  for (const auto& entry : fs::directory_iterator(work_.path())) {
    EXPECT_EQ(entry.path().string().find(".backup_by_ovex.backup_by_ovex"), std::string::npos) << entry.path();
    // No name containing ".partial" may be left behind.
    EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
  }
  // There must be no Cleaned line for the output name: the fresh output was not taken as an input.
  EXPECT_FALSE(LogHas("INFO: Cleaned [" + (work_ / "b.dat").string() + "]"));
  // Nor may there be a Cleaned line for a backup made by this run.
  EXPECT_FALSE(LogHasPrefix("INFO: Cleaned [" + encrypted.string() + ".backup_by_ovex"));
}

TEST_F(CleaningTest, ForcedRunRefusesAFileWithoutTheKeysExtension) {
  // "a" is the name the input would get with its last extension cut, so it must survive the
  // refused run.
  WriteBytes(work_ / "a", "unrelated");
  WriteBytes(work_ / "a.doc", "a document");
  const ProcessResult run = Clean({"/f", "/k", std::to_string(kXorNoHeader), (work_ / "a.doc").string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadBytes(work_ / "a"), "unrelated");
  EXPECT_EQ(ReadBytes(work_ / "a.doc"), "a document");
  EXPECT_TRUE(LogHasPrefix("INFO: Not cleaned [" + (work_ / "a.doc").string() + "], file name does not end with"));
}

TEST_F(CleaningTest, OutputNameThatIsASymlinkIsReplacedNotFollowed) {
  const std::string plain = PlainContent(9000, 7);
  const fs::path encrypted = Encrypt(kXorNoHeader, "c.dat", plain);
  WriteBytes(work_ / "victim", "must stay");
  // The output name is taken by a link to another file.
  fs::create_symlink(work_ / "victim", work_ / "c.dat");
  Clean({"/s", "/k", std::to_string(kXorNoHeader), encrypted.string()});
  EXPECT_TRUE(fs::is_symlink(work_ / "c.dat")) << "a silent run answers no to replacing the link";
  Clean({"/f", "/k", std::to_string(kXorNoHeader), encrypted.string()});
  // A forced run replaces the link itself with a regular file, so the target keeps its content.
  EXPECT_FALSE(fs::is_symlink(work_ / "c.dat"));
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "c.dat"), plain));
  EXPECT_EQ(ReadBytes(work_ / "victim"), "must stay");
}

// A link the user names is judged and named by its own name; the content is
// read through it, and the link itself, not its target, is moved aside.
TEST_F(CleaningTest, LinkNamedOnTheCommandLineIsCleanedUnderItsOwnName) {
  const std::string plain = PlainContent(9000, 8);
  const fs::path encrypted = Encrypt(kXorNoHeader, "linked.dat", plain);
  const std::string bytes = ReadBytes(encrypted);
  fs::create_directory(work_ / "store");
  fs::rename(encrypted, work_ / "store" / "blob");
  // A relative target, resolved from the link's own directory.
  fs::create_symlink("store/blob", encrypted);

  const ProcessResult run = Clean({"/s", "/k", std::to_string(kXorNoHeader), encrypted.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "linked.dat"), plain));
  // symlink_status looks at the link itself, so a link left behind would count even if its target
  // were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(encrypted)));
  const fs::path backup = work_ / "linked.dat.xqz.backup_by_ovex";
  ASSERT_TRUE(fs::is_symlink(backup));
  // The backup is the same link with the same target, and the blob behind it is unchanged.
  EXPECT_EQ(fs::read_symlink(backup), "store/blob");
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "store" / "blob"), bytes));
  EXPECT_TRUE(LogHas("INFO: Cleaned [" + encrypted.string() + "]"));
}

TEST_F(CleaningTest, LinkToADirectoryNamedOnTheCommandLineIsWalked) {
  const std::string plain = PlainContent(9000, 9);
  const fs::path encrypted = Encrypt(kXorNoHeader, "report.dat", plain);
  fs::create_directory(work_ / "docs");
  fs::rename(encrypted, work_ / "docs" / encrypted.filename());
  // A relative link to the directory, named on the command line in place of the directory.
  fs::create_directory_symlink("docs", work_ / "docslink");

  const ProcessResult run = Clean({"/s", "/k", std::to_string(kXorNoHeader), (work_ / "docslink").string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "docs" / "report.dat"), plain));
  EXPECT_TRUE(fs::exists(work_ / "docs" / "report.dat.xqz.backup_by_ovex"));
  // The log names the file by its path through the link, while the files land in the real
  // directory.
  EXPECT_TRUE(LogHas("INFO: Cleaned [" + (work_ / "docslink" / "report.dat.xqz").string() + "]"));
}

TEST_F(CleaningTest, DryRunWritesNothing) {
  const fs::path encrypted = Encrypt(kAes128, "d.doc", PlainContent(9000, 8));
  const std::string before = ReadBytes(encrypted);
  // "/n" makes a dry run: the directory must hold exactly the input, unchanged, while the count
  // still reports it.
  const ProcessResult run = Clean({"/s", "/n", "/k", std::to_string(kAes128), work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(work_.path())) files.push_back(entry.path());
  EXPECT_EQ(files, std::vector<fs::path>{encrypted});
  EXPECT_TRUE(SameBytes(ReadBytes(encrypted), before));
  EXPECT_TRUE(LogHas("INFO: 1 infected files found."));
}

TEST_F(CleaningTest, ShortFileLeavesNoOutputBehind) {
  // Shorter than the key's 512-byte header: the read fails, nothing is left.
  WriteBytes(work_ / "tiny.doc.enc1", std::string(100, 'x'));
  Clean({"/s", "/k", std::to_string(kTea16), (work_ / "tiny.doc.enc1").string()});
  EXPECT_FALSE(fs::exists(work_ / "tiny.doc"));
  // The failure is logged as a read error on the input, and the input keeps its 100 bytes.
  EXPECT_TRUE(LogHas("ERROR: Can't read file [" + (work_ / "tiny.doc.enc1").string() + "]"));
  EXPECT_EQ(ReadBytes(work_ / "tiny.doc.enc1"), std::string(100, 'x'));
}

}  // namespace

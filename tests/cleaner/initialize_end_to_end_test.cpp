// How the cleaner refuses to start: key numbers and key files beside the program.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/cleaning_fixture.h"
#include "support/run_log_capture.h"

namespace fs = std::filesystem;

namespace {

// The three numbers are 14, a negative number and 2^32, which does not fit in 32 bits. Each must
// stop the run with exit code 9, the init error and the failure line.
TEST_F(CleaningTest, KeyNumbersOutsideTheKeySetAreRefused) {
  for (const char* number : {"14", "-1", "4294967296"}) {
    SCOPED_TRACE(number);
    const ProcessResult run = Clean({"/s", "/k", number, work_.path().string()});
    EXPECT_EQ(run.exitCode, 9) << run.output;
    EXPECT_TRUE(LogHas("ERROR: Init: Invalid key id was used"));
    EXPECT_TRUE(LogHas("ERROR: Cleaner initialization failed!"));
  }
}

// A case has three parts: a label for SCOPED_TRACE, a step that prepares the key-file path, and
// log lines that must all appear once "<keyfile>" is replaced by that path.
struct KeyFileCase {
  const char* what;
  std::function<void(const fs::path&)> make;  // writes decoder.keys (or not)
  std::vector<std::string> expectedLines;      // with <keyfile> for its path
};

// Each case is rebuilt at decoder.keys beside the cleaner copy and the cleaner is run with "/b".
// Every case must end with exit code 9, log each of its lines and never log a loaded key file.
TEST_F(CleaningTest, UnusableKeyFilesStopTheRunWithTheirReason) {
  // The owner given away in two cases. The refusal lines expect this same number.
  const uid_t nobody = 65534;
  // The trust checks come before the content is read.
  const auto valid = [](const fs::path& p) { WriteBytes(p, "key bytes"); };
  const std::vector<KeyFileCase> cases = {
      {"missing: both places looked at are named",
       [](const fs::path&) {},
       {"ERROR: Init: Can't open key file [<keyfile>]",
        "ERROR: Init: No key file [<keyfile>] nor [decoder.keys] in the current folder"}},
      {"empty: the parser still sees it", [](const fs::path& p) { WriteBytes(p, ""); },
       {"ERROR: Init: Can't load key file [<keyfile>] from memory!"}},
      {"larger than any key file can be: refused before it is read",
       [](const fs::path& p) {
         // The empty file is grown to 2 MiB without writing its bytes. That is twice the
         // 1048576-byte limit named in the expected line.
         WriteBytes(p, "");
         fs::resize_file(p, 2 * 1024 * 1024);  // sparse
       },
       {"ERROR: Init: Can't open key file [<keyfile>]",
        "ERROR: Init: Key file refused: it is larger than 1048576 bytes"}},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); },
       {"ERROR: Init: Can't open key file [<keyfile>]", "ERROR: Init: Key file refused: it is not a regular file"}},
      {"another user's",
       [&](const fs::path& p) {
         // The content is written first so that the file differs from a usable one only in its
         // owner.
         valid(p);
         // An ASSERT inside this lambda returns only from the lambda. If chown fails, the loop
         // still runs the cleaner for the case.
         ASSERT_EQ(::chown(p.c_str(), nobody, nobody), 0);
       },
       {"ERROR: Init: Key file refused: it belongs to user 65534, neither to the user running the cleaner nor to root"}},
      {"writable by the group",
       [&](const fs::path& p) {
         valid(p);
         // The bit is added to the mode WriteBytes left, so group write is the only difference
         // from a valid file.
         fs::permissions(p, fs::perms::group_write, fs::perm_options::add);
       },
       {"ERROR: Init: Key file refused: it is writable by group or others"}},
      {"a link another user planted, to a file only root may read",
       [&](const fs::path& p) {
         valid(p.string() + ".secret");
         fs::permissions(p.string() + ".secret", fs::perms::owner_read | fs::perms::owner_write);
         fs::create_symlink(p.string() + ".secret", p);
         // lchown changes the link itself, not its owner-only target. The refusal must name the
         // link on the path, not the file it leads to.
         ASSERT_EQ(::lchown(p.c_str(), nobody, nobody), 0);
       },
       {"ERROR: Init: Key file refused: the link [<keyfile>] on the way to it belongs to user 65534"}},
  };
  // "/b" looks for the key file here, beside the cleaner copy.
  const fs::path keyFile = tool_ / "decoder.keys";
  for (const KeyFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    // This clears what the previous case left, including a directory. remove_all deletes a link,
    // not its target, so the ".secret" file stays.
    fs::remove_all(keyFile);
    c.make(keyFile);
    const ProcessResult run = Clean({"/s", "/b", work_.path().string()});
    EXPECT_EQ(run.exitCode, 9) << run.output;
    for (std::string line : c.expectedLines) {
      for (std::size_t at; (at = line.find("<keyfile>")) != std::string::npos;) line.replace(at, 9, keyFile.string());
      EXPECT_TRUE(LogHas(line)) << line;
    }
    // No case may get far enough to load the file.
    EXPECT_FALSE(LogHasPrefix("INFO: Init: Loaded key file"));
  }
  // The tool directory is left without a key file for the tests that follow.
  fs::remove_all(keyFile);
}

// A key list of its own, turned into decoder.keys beside the cleaner copy.
void WriteKeyFile(const fs::path& directory, const std::string& keyLine) {
  WriteBytes(directory / "keys.txt", keyLine + "\n");
  ProcessOptions keytool;
  keytool.executable = KeytoolExecutable();
  const ProcessResult made =
      RunProcess({"keyfile", (directory / "keys.txt").string(), "0", (directory / "decoder.keys").string()}, keytool);
  // This ASSERT returns only from WriteKeyFile. A caller goes on even if the key tool failed.
  ASSERT_EQ(made.exitCode, 0) << made.output;
}

// An installed copy's users cannot put a key file beside it: the current
// directory's is used then, and one beside the program still wins.
TEST_F(CleaningTest, KeyFileFromTheCurrentDirectoryWhenNoneIsBesideTheProgram) {
  const std::string plain = PlainContent(5000, 24);
  const fs::path encrypted = Encrypt(test_keys::kXorNoHeader, "letter.dat", plain);
  // The cleaner runs with this folder as its current directory, so the relative candidate
  // "decoder.keys" means a file here.
  TempDir current;
  ProcessOptions inCurrent;
  inCurrent.workingDirectory = current.path();
  const auto writeKeyFile = [](const fs::path& keyList, const fs::path& directory) {
    ProcessOptions keytool;
    keytool.executable = KeytoolExecutable();
    const ProcessResult made = RunProcess(
        {"keyfile", keyList.string(), std::to_string(test_keys::kXorNoHeader), (directory / "decoder.keys").string()},
        keytool);
    ASSERT_EQ(made.exitCode, 0) << made.output;
  };
  // Keeps the last "Loaded key file" line of the run log in the current folder. It deletes that
  // log so the next call sees only the next run's log.
  const auto loadedLine = [&] {
    const fs::path log = FindRunLog(current.path());
    std::string found;
    for (const std::string& line : DecodeLogLines(ReadBytes(log))) {
      if (LineBody(line).rfind("INFO: Init: Loaded key file [", 0) == 0) found = LineBody(line);
    }
    fs::remove(log);
    return found;
  };

  // Nothing is beside the program yet, so the current directory's file is loaded. The logged name
  // stays relative.
  writeKeyFile(KeyList(), current.path());
  ProcessResult run = Clean({"/s", "/b", encrypted.string()}, inCurrent);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(loadedLine(), "INFO: Init: Loaded key file [decoder.keys]");
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "letter.dat"), plain));

  // Again with a wrong key in the current directory and the right one beside the program.
  fs::remove(work_ / "letter.dat");
  // The real run left the input under its backup name. Renaming it back gives the second run the
  // same encrypted file.
  fs::rename(encrypted.string() + ".backup_by_ovex", encrypted);
  // A different key for the same "xqz" extension. A file decrypted with it would not equal
  // `plain`.
  WriteBytes(current / "keys.txt", "xor 00112233445566778899aabbccddeeff xqz 0 8192 0 16\n");
  writeKeyFile(current / "keys.txt", current.path());
  writeKeyFile(KeyList(), tool_.path());
  run = Clean({"/s", "/b", encrypted.string()}, inCurrent);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // Both files exist now. The full path of the one beside the program shows that it was chosen.
  EXPECT_EQ(loadedLine(), "INFO: Init: Loaded key file [" + (tool_ / "decoder.keys").string() + "]");
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "letter.dat"), plain));
}

// The key file is the user's own setting: a link to it is followed.
TEST_F(CleaningTest, KeyFileBesideTheProgramMayBeALink) {
  const std::string plain = PlainContent(5000, 25);
  const fs::path encrypted = Encrypt(test_keys::kXorNoHeader, "linked.dat", plain);
  TempDir keys;
  ProcessOptions keytool;
  keytool.executable = KeytoolExecutable();
  ASSERT_EQ(RunProcess({"keyfile", KeyList().string(), std::to_string(test_keys::kXorNoHeader),
                        (keys / "mine.keys").string()},
                       keytool)
                .exitCode,
            0);
  // Here the link and its target both belong to the test user, unlike the planted link refused
  // above. The cleaner must follow it and decrypt with the target's key.
  fs::create_symlink(keys / "mine.keys", tool_ / "decoder.keys");
  const ProcessResult run = Clean({"/s", "/b", encrypted.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "linked.dat"), plain));
}

TEST_F(CleaningTest, HeaderLongerThanTheWorkBufferIsRefusedBeforeAnythingIsCreated) {
  // In the column order the key tool's dump prints, this line has a 2000000-byte header and a
  // 100-byte region.
  WriteKeyFile(tool_.path(), "xor 00112233445566778899aabbccddeeff hdr 2000000 100 0 16");
  WriteBytes(work_ / "big.bin.hdr", std::string(3000000, 'e'));
  const ProcessResult run = Clean({"/s", "/b", work_.path().string()});
  // A refused file does not fail the run. The exit code stays 0 and the file is reported as not
  // cleaned.
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(LogHas("ERROR: Internal error ERR1"));
  EXPECT_TRUE(LogHas("INFO: Not cleaned [" + (work_ / "big.bin.hdr").string() + "]"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(work_.path())) names.push_back(entry.path().filename().string());
  // Only the input may remain: no output, backup or partial file was created.
  EXPECT_EQ(names, std::vector<std::string>{"big.bin.hdr"});
}

TEST_F(CleaningTest, OutputTakesTheOwnerOfTheInputWhenRunAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give files away";
  const std::string plain = PlainContent(5000, 21);
  const fs::path encrypted = Encrypt(0, "owned.dat", plain);
  // The input is given away first. The output made later must carry the same uid and gid.
  ASSERT_EQ(::chown(encrypted.c_str(), 65534, 65534), 0);
  Clean({"/s", "/k", "0", encrypted.string()});
  struct stat st{};
  ASSERT_EQ(::stat((work_ / "owned.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

TEST_F(CleaningTest, AnEmptyTargetIsReportedAndTheNextOneWalked) {
  const std::string plain = PlainContent(5000, 22);
  const fs::path encrypted = Encrypt(0, "after.dat", plain);
  // The empty target between the key id and the file is only warned about. The file after it is
  // still cleaned.
  const ProcessResult run = Clean({"/s", "/k", "0", "", encrypted.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(LogHas("WARNING: Invalid Path []"));
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "after.dat"), plain));
}

TEST_F(CleaningTest, PipedOutputShowsWholeLinesAndRulesOfTheDefaultWidth) {
  const fs::path encrypted = Encrypt(0, "piped.dat", PlainContent(5000, 23));
  const ProcessResult run = Clean({"/s", "/k", "0", encrypted.string()});
  // The captured output is a pipe, not a terminal, so rules use the default width of 79 dashes on
  // their own line.
  EXPECT_NE(run.output.find("\n" + std::string(79, '-') + "\n"), std::string::npos) << run.output;
  // The status line is written whole, with a space before its newline.
  EXPECT_NE(run.output.find("\nCleaning [" + encrypted.string() + "] [Done] \n"), std::string::npos)
      << run.output;
  // No escape bytes: colours and cursor moves are not written to a pipe.
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
  // Lines end as other tools reading a pipe expect.
  EXPECT_EQ(run.output.find('\r'), std::string::npos);
}

}  // namespace

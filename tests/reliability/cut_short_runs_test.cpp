// Runs that are cut short or meet a failing disk: one file's commit never
// destroys another's input, an interrupt leaves every file untouched or
// wholly done, a rerun finishes what a killed run left, and a full disk is
// named as such.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "support/cleaning_fixture.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

const std::string kXorKey = std::to_string(kXorNoHeader);

std::vector<std::string> ReportLines(const fs::path& report) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : ReadBytes(report)) {
    if (c != '\n') {
      line += c;
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  return lines;
}

bool Holds(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// "a.bin.xqz" and "a.bin.xqz.xqz": the second one's output is the first one's
// input. Committed one at a time each ends as it should; in one batch the
// second would replace the first's encrypted file and the first's move aside
// would carry the second's content off to a backup name.
TEST_F(CleaningTest, FilesWhoseNamesMeetAreCommittedOneAtATime) {
  const std::string first = PlainContent(6000, 501);
  const std::string second = PlainContent(7000, 502);
  for (const std::vector<std::string>& switches :
       {std::vector<std::string>{"/k", kXorKey, "/s", "/f"}, std::vector<std::string>{"/x", "/f"}}) {
    SCOPED_TRACE(switches.front());
    for (const auto& entry : fs::directory_iterator(work_.path())) fs::remove_all(entry.path());
    const std::string firstInput = ReadBytes(Encrypt(kXorNoHeader, "a.bin", first));
    const std::string secondInput = ReadBytes(Encrypt(kXorNoHeader, "a.bin.xqz", second));
    std::vector<std::string> arguments = switches;
    arguments.push_back(work_.path().string());
    const ProcessResult run = Clean(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(SameBytes(ReadBytes(work_ / "a.bin"), first));
    EXPECT_TRUE(SameBytes(ReadBytes(work_ / "a.bin.xqz"), second));
    EXPECT_TRUE(SameBytes(ReadBytes(work_ / "a.bin.xqz.backup_by_ovex"), firstInput));
    EXPECT_TRUE(SameBytes(ReadBytes(work_ / "a.bin.xqz.xqz.backup_by_ovex"), secondInput));
    EXPECT_TRUE(LogHasPrefix("INFO: Summary: 2 scanned, 2 cleaned, 0 not cleaned"));
  }
}

// Folder syncs that fail (EIO injected into every fsync, or only from the
// second on): after the renames into place the inputs stay and the files are
// not cleaned, with the reason; after the moves aside it is a warning.
TEST_F(CleaningTest, FailedFolderSyncsAreNotReportedAsSuccess) {
  ASSERT_EQ(std::system("command -v strace >/dev/null"), 0) << "strace is needed (scripts/install-deps.sh)";
  const auto [plains, inputs] = EncryptThreeSmallFiles("s", 4000, 510);
  const fs::path report = logs_ / "report.jsonl";
  struct Case {
    const char* when;
    bool inputsStay;
  };
  for (const Case& c : {Case{"1+", true}, Case{"2+", false}}) {
    SCOPED_TRACE(c.when);
    ProcessOptions options;
    // A leak check cannot run under a tracer: the sanitizer build would fail the run for it.
    options.prefix = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-o", "/dev/null", "-e",
                      std::string("inject=fsync:error=EIO:when=") + c.when};
    const ProcessResult run = Clean({"/s", "/r", report.string(), "/k", kXorKey, work_.path().string()}, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> records = ReportLines(report);
    for (int i = 0; i < 3; ++i) {
      const fs::path output = work_ / ("s" + std::to_string(i) + ".dat");
      EXPECT_TRUE(SameBytes(ReadBytes(output), plains[i])) << i;
      const fs::path input = output.string() + ".xqz";
      EXPECT_EQ(fs::exists(input), c.inputsStay) << i;
      EXPECT_TRUE(SameBytes(ReadBytes(c.inputsStay ? input : fs::path(input.string() + ".backup_by_ovex")), inputs[i]));
    }
    if (c.inputsStay) {
      EXPECT_TRUE(LogHasPrefix("INFO: Summary: 3 scanned, 0 cleaned, 3 not cleaned"));
      EXPECT_TRUE(LogHasPrefix("ERROR: Not cleaned [" + (work_ / "s0.dat.xqz").string() +
                               "], its folder could not be synced after the restored file was put in place"));
      EXPECT_TRUE(Holds(records, "\"outcome\":\"not cleaned\""));
      EXPECT_FALSE(Holds(records, "\"outcome\":\"cleaned\""));
    } else {
      EXPECT_TRUE(LogHasPrefix("INFO: Summary: 3 scanned, 3 cleaned, 0 not cleaned"));
      EXPECT_TRUE(LogHasPrefix("WARNING: The move of [" + (work_ / "s0.dat.xqz").string() +
                               "] to its backup name may not be on the disk yet"));
    }
    // Back to the encrypted files alone for the next case.
    for (int i = 0; i < 3; ++i) {
      const fs::path output = work_ / ("s" + std::to_string(i) + ".dat");
      fs::remove(output);
      if (!c.inputsStay) fs::rename(output.string() + ".xqz.backup_by_ovex", output.string() + ".xqz");
    }
  }
}

// Killed (-9) at the first move to a backup name: every output is in place,
// no input moved. A rerun that finds outputs holding exactly what their
// inputs decrypt to moves the inputs aside without asking and counts them.
TEST_F(CleaningTest, RerunFinishesWhatAKilledRunLeft) {
  ASSERT_EQ(std::system("command -v strace >/dev/null"), 0) << "strace is needed (scripts/install-deps.sh)";
  const auto [plains, inputs] = EncryptThreeSmallFiles("k", 5000, 520);
  // One differing output: that one is still a question (answered No, piped).
  const std::string other = PlainContent(5000, 529);
  ProcessOptions killed;
  // The three files make one batch: three renames into place, then the
  // first move to a backup name.
  killed.prefix = {"strace", "-f", "-o", "/dev/null", "-e", "inject=renameat2:error=EIO:signal=SIGKILL:when=4"};
  const ProcessResult first = Clean({"/s", "/k", kXorKey, work_.path().string()}, killed);
  EXPECT_NE(first.exitCode, 0) << first.output;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(SameBytes(ReadBytes(work_ / ("k" + std::to_string(i) + ".dat")), plains[i]));
    ASSERT_TRUE(fs::exists(work_ / ("k" + std::to_string(i) + ".dat.xqz")));
  }
  WriteBytes(work_ / "k2.dat", other);

  const fs::path report = logs_ / "report.jsonl";
  const ProcessResult rerun = Clean({"/r", report.string(), "/k", kXorKey, work_.path().string()});
  EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
  for (int i = 0; i < 2; ++i) {
    const fs::path output = work_ / ("k" + std::to_string(i) + ".dat");
    EXPECT_TRUE(SameBytes(ReadBytes(output), plains[i]));
    EXPECT_TRUE(SameBytes(ReadBytes(output.string() + ".xqz.backup_by_ovex"), inputs[i]));
    EXPECT_TRUE(LogHas("INFO: Cleaned [" + output.string() + ".xqz], its restored file was already in place"));
  }
  EXPECT_EQ(ReadBytes(work_ / "k2.dat"), other);
  EXPECT_TRUE(fs::exists(work_ / "k2.dat.xqz"));
  EXPECT_NE(rerun.output.find("Do you want to overwrite the following file?"), std::string::npos) << rerun.output;
  EXPECT_NE(rerun.output.find((work_ / "k2.dat").string() + " [NO]"), std::string::npos) << rerun.output;
  EXPECT_EQ(rerun.output.find((work_ / "k0.dat").string() + " [NO]"), std::string::npos) << rerun.output;
  EXPECT_TRUE(LogHasPrefix("INFO: Summary: 6 scanned, 2 cleaned, 1 not cleaned"));
  EXPECT_TRUE(Holds(ReportLines(report), "\"already_in_place\":true"));
}

// A run killed outright leaves the temporary it was writing, marked as its
// own: the next run knows it for one of a run that is over and removes it.
TEST_F(CleaningTest, TemporariesOfKilledRunsAreRemoved) {
  const std::string plain = PlainContent(24000000, 16, false);
  const fs::path encrypted = Encrypt(kTea64, "big.bin", plain);
  const fs::path output = work_ / "big.bin";
  const fs::path backup = encrypted.string() + ".backup_by_ovex";
  const std::vector<std::string> command = {cleaner_.string(), "/s", "/k", std::to_string(kTea64),
                                            work_.path().string()};
  fs::path left;
  // A run that finished before the kill proves nothing: put the file back
  // and try again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const pid_t child = StartProcess(command, logs_.path());
    ASSERT_GT(child, 0);
    for (int i = 0; i < 2000 && left.empty(); ++i) {
      for (const auto& entry : fs::directory_iterator(work_.path())) {
        std::error_code gone;  // renamed into place meanwhile
        const auto size = fs::file_size(entry.path(), gone);
        if (entry.path().extension() == ".partial" && !gone && size > 0) left = entry.path();
      }
      siginfo_t ended{};
      const int state = ::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT);
      if (state == 0 && ended.si_pid == child) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (!left.empty() && fs::exists(left)) break;
    left.clear();
    fs::remove(output);
    if (fs::exists(backup)) fs::rename(backup, encrypted);
  }
  ASSERT_FALSE(left.empty()) << "no run was killed while writing";

  const ProcessResult rerun = Clean(std::vector<std::string>(command.begin() + 1, command.end()));
  EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
  EXPECT_FALSE(fs::exists(left)) << left;
  EXPECT_TRUE(LogHas("INFO: Removed temporary file of an interrupted run [" + left.string() + "]"));
  EXPECT_TRUE(SameBytes(ReadBytes(output), plain));
}

// Interrupts at many moments of runs over 3,000 files: every file is either
// untouched or wholly done (output, backup, log line, report record), no
// temporary stays, the log's last line is "End (interrupted)" and the exit
// code 128 + the signal. One rerun then restores the rest.
TEST_F(CleaningTest, InterruptedRunsLeaveEveryFileUntouchedOrWhollyDone) {
  constexpr int kFiles = 3000;
  const std::string plain = PlainContent(2000, 530);
  const fs::path seed = Encrypt(kXorNoHeader, "seed.dat", plain);
  const std::string input = ReadBytes(seed);
  fs::remove(seed);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  int interrupted = 0;
  for (int trial = 0; trial < 6; ++trial) {
    const int signal = signals[trial % 3];
    const int delayMs = 10 + 60 * trial;
    SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(delayMs) + " ms");
    const fs::path tree = work_ / ("t" + std::to_string(trial));
    fs::create_directory(tree);
    std::vector<fs::path> inputs;
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%04d.dat.xqz", i);
      inputs.push_back(tree / name);
      WriteBytes(inputs.back(), input);
    }
    for (const auto& entry : fs::directory_iterator(logs_.path())) fs::remove(entry.path());
    const fs::path report = logs_ / "report.jsonl";
    const pid_t child =
        StartProcess({cleaner_.string(), "/s", "/r", report.string(), "/k", kXorKey, tree.string()}, logs_.path());
    // Counted from the report's creation: the run takes its signals by then.
    for (int i = 0; i < 2000 && !fs::exists(report); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) continue;  // finished before the signal came
    ++interrupted;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    const std::vector<std::string> bodies = LogBodies();
    ASSERT_FALSE(bodies.empty());
    EXPECT_EQ(bodies.back(), "End (interrupted)");
    const std::set<std::string> logged(bodies.begin(), bodies.end());
    const std::vector<std::string> records = ReportLines(report);
    std::size_t done = 0;
    for (const fs::path& in : inputs) {
      const std::string out = in.string().substr(0, in.string().size() - 4);
      if (!fs::exists(out)) {
        EXPECT_TRUE(SameBytes(ReadBytes(in), input)) << in;
        EXPECT_FALSE(fs::exists(in.string() + ".backup_by_ovex")) << in;
        continue;
      }
      ++done;
      EXPECT_TRUE(SameBytes(ReadBytes(out), plain)) << out;
      EXPECT_FALSE(fs::exists(in)) << in;
      EXPECT_TRUE(SameBytes(ReadBytes(in.string() + ".backup_by_ovex"), input)) << in;
      EXPECT_EQ(logged.count("INFO: Cleaned [" + in.string() + "]"), 1u) << in;
      EXPECT_TRUE(Holds(records, "{\"path\":\"" + in.string() + "\",\"outcome\":\"cleaned\"")) << in;
    }
    for (const auto& entry : fs::directory_iterator(tree)) {
      EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
    }
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const std::string& r) { return r.find("\"outcome\":\"cleaned\"") != std::string::npos; }),
              static_cast<std::ptrdiff_t>(done));

    const ProcessResult rerun = Clean({"/s", "/k", kXorKey, tree.string()});
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    for (const fs::path& in : inputs) {
      EXPECT_TRUE(SameBytes(ReadBytes(in.string().substr(0, in.string().size() - 4)), plain)) << in;
    }
    fs::remove_all(tree);
  }
  EXPECT_GE(interrupted, 2) << "too few runs were still going when the signal came";
}

// A file system that fills up: each output is checked against the free space
// before it is written; once one does not fit, the rest there are refused
// with the reason (no failed writes), and the run ends saying what they need.
TEST_F(CleaningTest, FullFileSystemIsNamedAndItsFilesLeftWhole) {
  const fs::path mount = work_ / "small";
  fs::create_directory(mount);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=16m") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root with mount rights): " << std::strerror(errno);
  }
  constexpr int kFiles = 10;
  std::vector<std::string> plains;
  std::vector<std::string> inputs;
  for (int i = 0; i < kFiles; ++i) {
    plains.push_back(PlainContent(1000000, 540 + static_cast<unsigned>(i)));
    const fs::path encrypted = Encrypt(kXorNoHeader, "big" + std::to_string(i) + ".bin", plains.back());
    inputs.push_back(ReadBytes(encrypted));
    fs::copy_file(encrypted, mount / encrypted.filename());
    fs::remove(encrypted);
  }
  const ProcessResult run = Clean({"/s", "/k", kXorKey, mount.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  int cleaned = 0;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path output = mount / ("big" + std::to_string(i) + ".bin");
    if (fs::exists(output)) {
      ++cleaned;
      EXPECT_TRUE(SameBytes(ReadBytes(output), plains[i])) << i;
    } else {
      EXPECT_TRUE(SameBytes(ReadBytes(output.string() + ".xqz"), inputs[i])) << i;
    }
  }
  for (const auto& entry : fs::directory_iterator(mount)) EXPECT_NE(entry.path().extension(), ".partial");
  ::umount2(mount.c_str(), MNT_DETACH);
  EXPECT_GT(cleaned, 0);
  EXPECT_LT(cleaned, kFiles);
  const int refused = kFiles - cleaned;
  int spaceLines = 0;
  for (const std::string& body : LogBodies()) {
    EXPECT_EQ(body.find("Can't write file"), std::string::npos) << body;
    if (body.find("not enough free space (needs 1.0 MB, ") != std::string::npos) ++spaceLines;
  }
  EXPECT_EQ(spaceLines, refused);
  EXPECT_TRUE(LogHasPrefix("ERROR: Not enough free space on the file system of [" + mount.string() + "/]: " +
                           std::to_string(refused) + " files not cleaned, they need " + std::to_string(refused) +
                           ".0 MB ("))
      << run.output;
  EXPECT_NE(run.output.find("files not cleaned, they need"), std::string::npos);
}

}  // namespace

// What a person reading the console learns without opening the log.
#include <filesystem>
#include <regex>

#include "support/cleaning_fixture.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

std::vector<std::string> OutputLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(output.substr(start, end - start));
  }
  return lines;
}

// Piped, each file's key list comes right after the file's own line.
TEST_F(CleaningTest, DetectedKeysFollowTheirFile) {
  const fs::path first = Encrypt(kTea16, "a-runs.doc", PlainContent(100000, 2, true));
  const fs::path second = Encrypt(kAes256, "b-plain.doc", PlainContent(100000, 3, false));
  const ProcessResult run = Clean({"/s", "/a", work_.path().string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Cleaning [" + first.string() + "] [Done] \nProbably keys: " + std::to_string(kTea16) +
                            "* \nCleaning [" + second.string() + "] [Done] \nProbably keys: " +
                            std::to_string(kAes256) + " \n"),
            std::string::npos)
      << run.output;
}

// Reasons that used to be in the log only, and at the end a pointer to the log.
TEST_F(CleaningTest, ReasonsReachTheConsoleAndTheRunEndsWithAPointerToTheLog) {
  const fs::path encrypted = Encrypt(kXorNoHeader, "kept.dat", PlainContent(3000, 70));
  WriteBytes(work_ / "kept.dat", "an older file");
  const fs::path missing = work_ / "gone.dat";
  const ProcessResult run = Clean({"/s", "/k", "0", missing.string(), encrypted.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> lines = OutputLines(run.output);
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  // The log names the folder looked in; the console also what was typed.
  EXPECT_TRUE(has("Invalid Path [" + work_.path().string() + "], named as [" + missing.string() + "]")) << run.output;
  EXPECT_TRUE(LogHas("WARNING: Invalid Path [" + work_.path().string() + "]"));
  EXPECT_TRUE(has("consistency error: 00000010")) << run.output;
  const auto file = std::find(lines.begin(), lines.end(), "Cleaning [" + encrypted.string() + "] [Error] ");
  ASSERT_NE(file, lines.end()) << run.output;
  ASSERT_NE(file + 1, lines.end());
  EXPECT_EQ(file[1], "Not cleaned [" + encrypted.string() + "], user doesn't allow modification of file [" +
                         (work_ / "kept.dat").string() + "]");

  std::size_t warnings = 0;
  std::size_t errors = 0;
  for (const std::string& body : LogBodies()) {
    // The announcement of "/s" is no problem.
    warnings += body.rfind("WARNING: ", 0) == 0 && body != "WARNING: SilentMode Enabled";
    errors += body.rfind("ERROR: ", 0) == 0;
  }
  ASSERT_GE(warnings, 1u);
  ASSERT_EQ(errors, 1u);
  const std::regex pointer(std::to_string(warnings) + " warnings? and 1 error: see " + cleaner_.filename().string() +
                           "_[0-9]{8}\\.[0-9]{6}\\.[0-9]+\\.log");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::regex_match(lines.back(), pointer)) << lines.back();
}

TEST_F(CleaningTest, RefusedKeyNumberIsShownOnTheConsole) {
  const ProcessResult run = Clean({"/k", "99", work_.path().string()});
  EXPECT_EQ(run.exitCode, 9) << run.output;
  EXPECT_NE(run.output.find("\nInit: Invalid key id was used\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\n2 errors: see "), std::string::npos) << run.output;
}

// The announcements of "/s" and "/f" are warnings in the log, not problems.
TEST_F(CleaningTest, RunWithoutProblemsPointsNowhere) {
  const std::string plain = PlainContent(3000, 71);
  const fs::path encrypted = Encrypt(kXorNoHeader, "fine.dat", plain);
  const ProcessResult run = Clean({"/s", "/f", "/k", "0", encrypted.string()});
  EXPECT_TRUE(LogHas("WARNING: SilentMode Enabled"));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "fine.dat"), plain));
  EXPECT_EQ(run.output.find(": see "), std::string::npos) << run.output;
}

}  // namespace

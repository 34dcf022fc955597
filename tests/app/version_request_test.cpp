// --version through the real program: answered before anything else runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Both the version line and the usage banner are checked against this one value.
const std::string kVersion = "3.2.0.2";
// The whole output expected from a version request: nothing before the line, and a single newline
// after it.
const std::string kVersionLine = "vaultmoth-cleaner " + kVersion + "\n";

struct VersionCase {
  const char* name;
  std::vector<std::string> arguments;
  bool answered;  // the version line instead of a run
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

class VersionRequest : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionRequest, AnswersOnlyTheExactArgumentBeforeTheEndOfSwitches) {
  const VersionCase& c = GetParam();
  // A fresh empty working directory lets the test see whether the run wrote a log there.
  TempDir dir;
  ProcessOptions options;
  options.workingDirectory = dir.path();
  const ProcessResult result = RunProcess(c.arguments, options);
  if (c.answered) {
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, kVersionLine);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a version request leaves no run log";
  } else {
    // An ordinary run must not print the version line anywhere in its output, and must leave its
    // log in the working directory.
    EXPECT_EQ(result.output.find(kVersionLine), std::string::npos) << result.output;
    EXPECT_FALSE(FindRunLog(dir.path()).empty()) << "an ordinary run writes its log";
  }
}

// Only the exact lowercase "--version" counts, wherever it sits before "--", even among other
// switches and a target that does not exist; other spellings run normally.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionRequest,
    testing::Values(VersionCase{"Alone", {"--version"}, true},
                    VersionCase{"AmongSwitchesAndTargets", {"/s", "/k", "3", "--version", "missing-dir"}, true},
                    VersionCase{"AfterEndOfSwitches", {"/s", "--", "--version"}, false},
                    VersionCase{"OtherCase", {"--VERSION"}, false},
                    VersionCase{"WithValue", {"--version=1"}, false},
                    VersionCase{"SingleDash", {"-version"}, false}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

TEST(VersionRequestTest, BannerShowsTheSameVersion) {
  TempDir dir;
  ProcessOptions options;
  options.workingDirectory = dir.path();
  const ProcessResult usage = RunProcess({"/h"}, options);
  EXPECT_NE(usage.output.find("Version: " + kVersion), std::string::npos) << usage.output;
}

}  // namespace

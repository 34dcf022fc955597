// What the whole program makes of its command line.
#include <filesystem>

#include "support/cleaning_fixture.h"
#include "support/run_log_capture.h"

namespace fs = std::filesystem;

namespace {

// "--" ends the switches: a file named like one is cleaned, not obeyed.
TEST_F(CleaningTest, DoubleDashMakesEveryLaterArgumentATarget) {
  const std::string plain = PlainContent(3000, 41);
  const fs::path encrypted = Encrypt(test_keys::kXorNoHeader, "-f.dat", plain);
  ProcessOptions inWork;
  inWork.workingDirectory = work_.path();
  const ProcessResult run = Clean({"/s", "/k", "0", "--", encrypted.filename().string()}, inWork);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "-f.dat"), plain));
  EXPECT_EQ(run.output.find("ForcedMode Enabled"), std::string::npos) << run.output;
}

}  // namespace

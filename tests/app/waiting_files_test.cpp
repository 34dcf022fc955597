// A file whose content gives no evidence yet waits for the end of the run,
// and keeps its names meanwhile: a later file whose output would take one of
// them waits behind it, so no input is replaced before it is restored.
#include <filesystem>

#include "support/cleaning_fixture.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

TEST_F(CleaningTest, AFileWaitingForTheEndKeepsItsInputNameFromALaterOutput) {
  // Random content under a .pdf name gives no evidence about the key: it
  // waits. "a.pdf.xqz.xqz" restores to "a.pdf.xqz", the waiting file's input.
  const std::string first = PlainContent(6000, 5, false);
  const std::string second = PlainContent(7000, 6, false);
  const std::string firstInput = ReadBytes(Encrypt(kXorNoHeader, "a.pdf", first));
  const std::string secondInput = ReadBytes(Encrypt(kXorNoHeader, "a.pdf.xqz", second));
  ASSERT_TRUE(fs::exists(work_ / "a.pdf.xqz.xqz"));

  const ProcessResult run = Clean({"/f", "/k", std::to_string(kXorNoHeader), work_.path().string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "a.pdf.xqz.backup_by_ovex"), firstInput)) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "a.pdf.xqz.xqz.backup_by_ovex"), secondInput));
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "a.pdf"), first));
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "a.pdf.xqz"), second));
}

}  // namespace

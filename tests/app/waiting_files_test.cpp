// A file whose content gives no evidence yet waits for the end of the run,
// and keeps its names meanwhile: a later file whose output would take one of
// them waits behind it, so no input is replaced before it is restored, and
// each file gets its own record.
#include <filesystem>

#include "support/cleaning_fixture.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(CleaningTest, AFileWaitingForTheEndKeepsItsInputNameFromALaterOutput) {
  // Random content under a database's name gives no evidence about the key
  // (its content may be encrypted itself): it waits. "a.db.xqz.xqz" restores
  // to "a.db.xqz", the waiting file's input.
  const std::string first = PlainContent(6000, 5, false);
  const std::string second = PlainContent(7000, 6, false);
  const std::string firstInput = ReadBytes(Encrypt(kXorNoHeader, "a.db", first));
  const std::string secondInput = ReadBytes(Encrypt(kXorNoHeader, "a.db.xqz", second));
  ASSERT_TRUE(fs::exists(work_ / "a.db.xqz.xqz"));

  const fs::path report = logs_ / "report.jsonl";
  // The waiting file is named twice: it is still treated once.
  const ProcessResult run = Clean({"/f", "/r", report.string(), "/k", std::to_string(kXorNoHeader),
                                   work_.path().string(), (work_ / "a.db.xqz").string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "a.db.xqz.backup_by_ovex"), firstInput)) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "a.db.xqz.xqz.backup_by_ovex"), secondInput));
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "a.db"), first));
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "a.db.xqz"), second));

  const std::string records = ReadBytes(report);
  for (const std::string name : {"a.db.xqz", "a.db.xqz.xqz"}) {
    EXPECT_EQ(Count(records, "\"path\":\"" + (work_ / name).string() + "\""), 1u) << name << "\n" << records;
  }
  EXPECT_EQ(Count(records, "\"outcome\":\"cleaned\""), 2u) << records;
}

}  // namespace

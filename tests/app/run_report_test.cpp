/*
 * Tests the run report. FileRecordJson writes one JSON object per file on a single line. Run
 * through the whole program with /r, the report is a JSON Lines file with one record per scanned
 * or named path and a closing summary record, read back with jq. The tests also check that a
 * report which cannot be created stops the run before any file is touched, and that a missing
 * target and a file named only by the key's extension get their own records.
 */
#include "app/run_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/cleaning_fixture.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

TEST(RunReportTest, RecordsAreOneJsonObjectPerLine) {
  FileRecord cleaned;
  // Quotes and backslashes are escaped with a backslash. Fields that are not set, such as reason
  // and keys here, are left out, and the fields come in a fixed order.
  cleaned.path = L"/d/a \"q\"\\.doc.kx9";
  cleaned.outcome = L"cleaned";
  cleaned.key = 9;
  cleaned.output = L"/d/a \"q\"\\.doc";
  cleaned.backup = L"/d/a.kx9.backup_by_ovex";
  cleaned.bytes = 1234;
  EXPECT_EQ(FileRecordJson(cleaned),
            R"({"path":"/d/a \"q\"\\.doc.kx9","outcome":"cleaned","key":9,"output":"/d/a \"q\"\\.doc",)"
            R"("backup":"/d/a.kx9.backup_by_ovex","bytes":1234})");

  FileRecord odd;
  odd.path = std::wstring(L"/d/two\nlines\x1b") + wchar_t(0xDCFF) + L"\u00e9.doc";
  odd.outcome = L"not cleaned";
  odd.reason = L"can't read file";
  EXPECT_EQ(FileRecordJson(odd), "{\"path\":\"/d/two\\u000Alines\\u001B\\\\xFF\xC3\xA9.doc\",\"outcome\":\"not "
                                 "cleaned\",\"reason\":\"can't read file\",\"escaped\":true}");

  FileRecord detected;
  detected.path = L"x";
  detected.outcome = L"keys detected";
  detected.keys = {5, 9};
  detected.starred = {5};
  EXPECT_EQ(FileRecordJson(detected), R"({"path":"x","outcome":"keys detected","keys":[5,9],"starred":[5]})");
}

std::string Jq(const std::string& filter, const fs::path& file) {
  std::string output;
  // With -n, inputs reads each line of the file as a separate value. Standard error is merged into
  // the output, so a jq error shows up in the failed comparison.
  FILE* pipe = ::popen(("jq -nr '" + filter + "' '" + file.string() + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

TEST_F(CleaningTest, ReportHasARecordPerFileAndASummary) {
  const std::string plain = PlainContent(3000, 80);
  const fs::path cleaned = Encrypt(kXorNoHeader, "a.dat", plain);
  const fs::path refused = Encrypt(kXorNoHeader, "b.dat", PlainContent(3000, 81));
  // b.dat already exists, so the output of b.dat.xqz may not replace it. c.other has no extension
  // the key handles. The summary's four scanned paths are a.dat.xqz, b.dat.xqz, b.dat and c.other,
  // and the 3000 bytes come from a.dat.xqz alone.
  WriteBytes(work_ / "b.dat", "older");
  WriteBytes(work_ / "c.other", "not ours");
  const fs::path report = logs_ / "report.jsonl";
  const ProcessResult run = Clean({"/s", "/k", "0", "/r", report.string(), work_.path().string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(work_ / "a.dat"), plain));

  const std::string w = work_.path().string();
  // Records come as files are done; a cleaned file's once its batch is on the disk.
  EXPECT_EQ(Jq("[inputs | select(.summary | not)] | sort_by(.path)[] | [.path, .outcome, (.key // \"\"), (.output // \"\"), (.backup // \"\"), (.bytes // \"\"), "
               "(.reason // \"\")] | map(tostring) | join(\"|\")",
               report),
            w + "/a.dat.xqz|cleaned|0|" + w + "/a.dat|" + w + "/a.dat.xqz.backup_by_ovex|3000|\n" +
                w + "/b.dat|skipped|||||\n" +
                w + "/b.dat.xqz|not cleaned|0|" + w + "/b.dat|||user doesn't allow modification of file [" + w +
                "/b.dat]\n" + w + "/c.other|skipped|||||\n");
  EXPECT_EQ(Jq("inputs | select(.summary) | [.scanned, .cleaned, .not_cleaned, .skipped, .bytes, .exit_code] | "
               "map(tostring) | join(\" \")",
               report),
            "4 1 1 2 3000 0\n");
}

TEST_F(CleaningTest, ReportThatCannotBeCreatedStopsTheRunFirst) {
  const fs::path encrypted = Encrypt(kXorNoHeader, "kept.dat", PlainContent(3000, 82));
  // The report's parent folder does not exist. The run must then exit 9 and leave both kept.dat
  // and the encrypted file as they were.
  const fs::path report = work_ / "no such folder" / "report.jsonl";
  const ProcessResult run = Clean({"/s", "/k", "0", "/r", report.string(), work_.path().string()});
  EXPECT_EQ(run.exitCode, 9) << run.output;
  EXPECT_NE(run.output.find("Can't create report file [" + report.string() + "]"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(work_ / "kept.dat"));
  EXPECT_TRUE(fs::exists(encrypted));
}

// A mistyped folder gets a record of its own, under the name as typed; a
// file named only by the key's extension says why it has no output.
TEST_F(CleaningTest, MissingTargetsAndNamelessFilesHaveTheirOwnRecords) {
  // Makes a file whose whole name is the key's extension.
  WriteBytes(work_ / ".xqz", "encrypted bytes");
  const fs::path report = logs_ / "report.jsonl";
  const std::string missing = (work_ / "mistyped").string();
  const ProcessResult run = Clean({"/s", "/f", "/k", "0", "/r", report.string(), missing, (work_ / ".xqz").string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Jq("inputs | select(.summary | not) | [.path, .outcome, .reason] | join(\"|\")", report),
            missing + "|invalid path|not found\n" + (work_ / ".xqz").string() +
                "|not cleaned|no name is left for the output once .xqz is taken off\n");
}

}  // namespace

// A dry run decides each file as the real run with the same switches does:
// its key, the type check of the decrypted sample and end, an output already
// there, the space. What it lists is what the real run cleans, and what it
// says it would not clean the real run leaves.
#include <filesystem>
#include <map>
#include <sstream>

#include "support/cleaning_fixture.h"
#include "support/sample_documents.h"

namespace fs = std::filesystem;
using namespace test_keys;
using namespace std::string_literals;

namespace {

// Each record's outcome by its path.
std::map<std::string, std::string> Outcomes(const fs::path& report) {
  std::map<std::string, std::string> outcomes;
  std::istringstream lines(ReadBytes(report));
  for (std::string line; std::getline(lines, line);) {
    const auto field = [&](const std::string& key) {
      const std::size_t at = line.find("\"" + key + "\":\"");
      if (at == std::string::npos) return std::string();
      const std::size_t start = at + key.size() + 4;
      return line.substr(start, line.find('"', start) - start);
    };
    if (!field("path").empty()) outcomes[field("path")] = field("outcome");
  }
  return outcomes;
}

std::map<std::string, std::string> Snapshot(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) files[entry.path().string()] = ReadBytes(entry.path());
  return files;
}

TEST_F(CleaningTest, DryRunSaysFileByFileWhatTheRealRunDoes) {
  const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
  // Named as the cleaning key names its files, encrypted with another key.
  const auto wrongKey = [&](const std::string& name, const std::string& plain) {
    fs::rename(Encrypt(kAesNoHeader, name, plain), work_ / (name + ".xqz"));
  };
  Encrypt(kXorNoHeader, "right.png", png + Compressed(6000, 1));
  wrongKey("wrong.png", png + Compressed(6000, 2));
  Encrypt(kXorNoHeader, "right.txt", Prose(3000, 3));
  wrongKey("wrong.txt", Prose(3000, 4));
  // Random content under a database's name gives no evidence: it waits for
  // the end of the run, when the other files have confirmed the key.
  Encrypt(kXorNoHeader, "alone.db", PlainContent(5000, 5, false));
  Encrypt(kXorNoHeader, "taken.dat", PlainContent(5000, 6));
  WriteBytes(work_ / "taken.dat", "a file of the user's under the output's name");

  const std::map<std::string, std::string> before = Snapshot(work_.path());
  const fs::path listed = tool_ / "listed.jsonl";  // kept through the next run
  const ProcessResult dry = Clean({"/s", "/n", "/r", listed.string(), "/k", "0", work_.path().string()});
  ASSERT_EQ(dry.exitCode, 0) << dry.output;
  EXPECT_EQ(Snapshot(work_.path()), before) << "a dry run changed the folder";
  EXPECT_TRUE(LogHasPrefix("INFO: The run needs ")) << dry.output;
  EXPECT_NE(dry.output.find("[Would clean]"), std::string::npos) << dry.output;
  EXPECT_TRUE(LogHas("INFO: Would not clean [" + (work_ / "wrong.png.xqz").string() +
                     "], decrypted content does not match its type, wrong key?"));

  const fs::path cleaned = tool_ / "cleaned.jsonl";
  const ProcessResult real = Clean({"/s", "/r", cleaned.string(), "/k", "0", work_.path().string()});
  ASSERT_EQ(real.exitCode, 0) << real.output;
  const std::map<std::string, std::string> promised = Outcomes(listed);
  const std::map<std::string, std::string> done = Outcomes(cleaned);
  const std::map<std::string, std::string> expected = {
      {"right.png.xqz", "cleaned"}, {"wrong.png.xqz", "not cleaned"}, {"right.txt.xqz", "cleaned"},
      {"wrong.txt.xqz", "not cleaned"}, {"alone.db.xqz", "cleaned"}, {"taken.dat.xqz", "not cleaned"}};
  for (const auto& [name, outcome] : expected) {
    SCOPED_TRACE(name);
    const std::string path = (work_ / name).string();
    ASSERT_EQ(done.count(path), 1u);
    EXPECT_EQ(done.at(path), outcome);
    ASSERT_EQ(promised.count(path), 1u);
    EXPECT_EQ(promised.at(path), outcome == "cleaned" ? "listed" : "would not clean");
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <sstream>

#include "crypto/key_container.h"
#include "crypto/key_scrambling.h"
#include "support/process_runner.h"
#include "support/run_log_capture.h"
#include "support/temp_dir.h"

namespace {

const std::string kKeyList = std::string(VAULTMOTH_SOURCE_DIR) + "/data/keys.txt";

ProcessResult Keytool(const std::vector<std::string>& arguments) {
  ProcessOptions options;
  options.executable = std::string(VAULTMOTH_BINARY_DIR) + "/vaultmoth-keytool";
  return RunProcess(arguments, options);
}

// Key lines as fields, numbers in one notation, comments and blanks dropped.
std::vector<std::vector<std::string>> KeyLines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line.substr(0, line.find('#')));
    std::vector<std::string> row;
    for (std::string field; fields >> field;) {
      row.push_back(row.size() >= 3 ? std::to_string(std::stoull(field, nullptr, 0)) : field);
    }
    if (!row.empty()) lines.push_back(row);
  }
  return lines;
}

TEST(KeytoolTest, ListRoundTripsThroughContainerAndDump) {
  TempDir dir;
  const std::string container = (dir / "keys.bin").string();
  ASSERT_EQ(Keytool({"container", kKeyList, container}).exitCode, 0);
  const ProcessResult dump = Keytool({"dump", container});
  ASSERT_EQ(dump.exitCode, 0) << dump.output;
  const auto expected = KeyLines(ReadBytes(kKeyList));
  EXPECT_GE(expected.size(), 12u);
  EXPECT_EQ(KeyLines(dump.output), expected);

  // The dump is itself a list that gives the same container.
  WriteBytes(dir / "dumped.txt", dump.output);
  ASSERT_EQ(Keytool({"container", (dir / "dumped.txt").string(), (dir / "again.bin").string()}).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir / "again.bin"), ReadBytes(container));
}

TEST(KeytoolTest, ContainerIsScrambledAndLoadsIntoTheCleanersKeySet) {
  RunLogCapture log;
  TempDir dir;
  ASSERT_EQ(Keytool({"container", kKeyList, (dir / "keys.bin").string()}).exitCode, 0);
  const std::string bytes = ReadBytes(dir / "keys.bin");
  std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  UnscrambleKeyData(data.data(), data.size());
  KeySet keys;
  EXPECT_TRUE(LoadKeyContainer(keys, data.data(), data.size()));
  EXPECT_EQ(keys.size(), KeyLines(ReadBytes(kKeyList)).size());
  EXPECT_TRUE(log.Bodies().empty());
  for (const auto& key : keys) {
    EXPECT_EQ(bytes.find(std::string(key->keyData.begin(), key->keyData.end())), std::string::npos);
  }
}

TEST(KeytoolTest, KeyFileHoldsOneScrambledRecordBody) {
  RunLogCapture log;
  TempDir dir;
  const std::string keyFile = (dir / "decoder.keys").string();
  ASSERT_EQ(Keytool({"keyfile", kKeyList, "5", keyFile}).exitCode, 0);
  const std::string bytes = ReadBytes(keyFile);
  std::vector<std::uint8_t> body(bytes.begin(), bytes.end());
  UnscrambleKeyData(body.data(), body.size());
  KeyRecord record;
  ASSERT_TRUE(ParseKeyRecord(record, body.data(), body.size()));
  const auto line = KeyLines(ReadBytes(kKeyList))[5];
  EXPECT_EQ(record.mode, Tea);
  EXPECT_EQ(record.name, std::wstring(line[2].begin(), line[2].end()));
  EXPECT_EQ(record.headerLength, std::stoul(line[3]));
  EXPECT_EQ(record.regionLength, std::stoul(line[4]));
  EXPECT_EQ(record.rounds, std::stoul(line[5]));
  EXPECT_EQ(record.blockSize, std::stoul(line[6]));

  const ProcessResult dump = Keytool({"dump", "--keyfile", keyFile});
  ASSERT_EQ(dump.exitCode, 0) << dump.output;
  EXPECT_EQ(KeyLines(dump.output), std::vector<std::vector<std::string>>{line});
}

struct BadCall {
  std::vector<std::string> arguments;
  int exitCode;
  const char* output;
};

TEST(KeytoolTest, BadCallsAreRefused) {
  TempDir dir;
  WriteBytes(dir / "bad.txt", "xor 00 x 0 0 0 16\nrot13 00 y 0 0 0 16\n");
  WriteBytes(dir / "junk.bin", "\x01\x02\x03");
  const std::string out = (dir / "out").string();
  const BadCall calls[] = {
      {{}, 2, "usage:"},
      {{"container", kKeyList}, 2, "usage:"},
      {{"frobnicate", kKeyList, out}, 2, "usage:"},
      {{"dump", "--keys", out}, 2, "usage:"},
      {{"keyfile", kKeyList, "9999", out}, 1, "no key number 9999"},
      {{"keyfile", kKeyList, "-1", out}, 1, "no key number -1"},
      {{"container", (dir / "bad.txt").string(), out}, 1, "line 2: unknown kind \"rot13\""},
      {{"container", (dir / "missing.txt").string(), out}, 1, "can't read"},
      {{"dump", (dir / "junk.bin").string()}, 1, "bad entry length at byte 0"},
  };
  for (const BadCall& call : calls) {
    const ProcessResult run = Keytool(call.arguments);
    EXPECT_EQ(run.exitCode, call.exitCode) << run.output;
    EXPECT_NE(run.output.find(call.output), std::string::npos) << run.output;
  }
}

}  // namespace

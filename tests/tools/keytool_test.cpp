/*
 * Runs the vaultmoth-keytool executable as a child process and checks its commands against the key
 * list. "container" turns the list into a scrambled binary, and "dump" turns that binary back into
 * the same list. "keyfile" writes one key's scrambled record, and "encrypt" applies a key to a
 * file. The tests unscramble and parse the tool's outputs with the cleaner's own loaders, so the
 * tool and the cleaner must agree on the format. Text output is compared through KeyLines, so a
 * list and a dump count as equal when they differ only in notation, comments or spacing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "crypto/key_container.h"
#include "crypto/key_scrambling.h"
#include "support/cleaning_fixture.h"
#include "support/process_runner.h"
#include "support/run_log_capture.h"
#include "support/temp_dir.h"

namespace {


// Key lines as fields, numbers in one notation, comments and blanks dropped.
std::vector<std::vector<std::string>> KeyLines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Everything from the first '#' on is dropped, so a line that is only a comment yields no
    // fields.
    std::istringstream fields(line.substr(0, line.find('#')));
    std::vector<std::string> row;
    for (std::string field; fields >> field;) {
      // The first three fields stay as written. Later ones are parsed with base 0, so "0x10" and
      // "16" both become "16". A non-numeric field there makes std::stoull throw and fails the
      // test.
      row.push_back(row.size() >= 3 ? std::to_string(std::stoull(field, nullptr, 0)) : field);
    }
    // Blank and comment-only lines are skipped, so indices into the result count key lines only.
    if (!row.empty()) lines.push_back(row);
  }
  return lines;
}

TEST(KeytoolTest, ListRoundTripsThroughContainerAndDump) {
  TempDir dir;
  const std::string container = (dir / "keys.bin").string();
  ASSERT_EQ(RunKeytool({"container", KeyList().string(), container}).exitCode, 0);
  const ProcessResult dump = RunKeytool({"dump", container});
  ASSERT_EQ(dump.exitCode, 0) << dump.output;
  const auto expected = KeyLines(ReadBytes(KeyList().string()));
  // Guards against a list that parses to almost nothing, where an equal dump would prove little.
  EXPECT_GE(expected.size(), 12u);
  EXPECT_EQ(KeyLines(dump.output), expected);

  // The dump is itself a list that gives the same container.
  WriteBytes(dir / "dumped.txt", dump.output);
  // Feeding the dump back in must give a byte-identical container, so the dump loses nothing the
  // container holds.
  ASSERT_EQ(RunKeytool({"container", (dir / "dumped.txt").string(), (dir / "again.bin").string()}).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir / "again.bin"), ReadBytes(container));
}

TEST(KeytoolTest, ContainerIsScrambledAndLoadsIntoTheCleanersKeySet) {
  RunLogCapture log;
  TempDir dir;
  ASSERT_EQ(RunKeytool({"container", KeyList().string(), (dir / "keys.bin").string()}).exitCode, 0);
  const std::string bytes = ReadBytes(dir / "keys.bin");
  std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  // The tool writes scrambled bytes, and they must be unscrambled in place before LoadKeyContainer
  // can parse them.
  UnscrambleKeyData(data.data(), data.size());
  KeySet keys;
  EXPECT_TRUE(LoadKeyContainer(keys, data.data(), data.size()));
  EXPECT_EQ(keys.size(), KeyLines(ReadBytes(KeyList().string())).size());
  // Loading must log nothing, so even a warning fails the test.
  EXPECT_TRUE(log.Bodies().empty());
  // No key's raw bytes may appear anywhere in the file as written.
  for (const auto& key : keys) {
    EXPECT_EQ(bytes.find(std::string(key->keyData.begin(), key->keyData.end())), std::string::npos);
  }
}

TEST(KeytoolTest, KeyFileHoldsOneScrambledRecordBody) {
  RunLogCapture log;
  TempDir dir;
  const std::string keyFile = (dir / "decoder.keys").string();
  // "5" picks a key by its position among key lines, counting from 0, as the [5] below does.
  ASSERT_EQ(RunKeytool({"keyfile", KeyList().string(), "5", keyFile}).exitCode, 0);
  const std::string bytes = ReadBytes(keyFile);
  std::vector<std::uint8_t> body(bytes.begin(), bytes.end());
  UnscrambleKeyData(body.data(), body.size());
  KeyRecord record;
  // The key file holds a bare record body rather than a container, so ParseKeyRecord reads it
  // directly once it is unscrambled.
  ASSERT_TRUE(ParseKeyRecord(record, body.data(), body.size()));
  const auto line = KeyLines(ReadBytes(KeyList().string()))[5];
  EXPECT_EQ(record.mode, Tea);
  // Columns 2 to 6 of the list line match name, header length, region length, rounds and block
  // size. The name is widened byte by byte.
  EXPECT_EQ(record.name, std::wstring(line[2].begin(), line[2].end()));
  EXPECT_EQ(record.headerLength, std::stoul(line[3]));
  EXPECT_EQ(record.regionLength, std::stoul(line[4]));
  EXPECT_EQ(record.rounds, std::stoul(line[5]));
  EXPECT_EQ(record.blockSize, std::stoul(line[6]));

  const ProcessResult dump = RunKeytool({"dump", "--keyfile", keyFile});
  ASSERT_EQ(dump.exitCode, 0) << dump.output;
  // Dumping a key file gives back exactly that one list line.
  EXPECT_EQ(KeyLines(dump.output), std::vector<std::vector<std::string>>{line});
}

// One refused invocation: its arguments, the exit code expected (2 for usage errors, 1 for bad
// input) and text its output must contain.
struct BadCall {
  std::vector<std::string> arguments;
  int exitCode;
  const char* output;
};

TEST(KeytoolTest, BadCallsAreRefused) {
  TempDir dir;
  WriteBytes(dir / "bad.txt", "xor 00 x 0 0 0 16\nrot13 00 y 0 0 0 16\n");
  // Three bytes that cannot form a container entry, refused at byte 0.
  WriteBytes(dir / "junk.bin", "\x01\x02\x03");
  const std::string out = (dir / "out").string();
  const BadCall calls[] = {
      {{}, 2, "usage:"},
      {{"container", KeyList().string()}, 2, "usage:"},
      {{"frobnicate", KeyList().string(), out}, 2, "usage:"},
      {{"dump", "--keys", out}, 2, "usage:"},
      {{"keyfile", KeyList().string(), "9999", out}, 1, "no key number 9999"},
      {{"keyfile", KeyList().string(), "-1", out}, 1, "no key number -1"},
      {{"container", (dir / "bad.txt").string(), out}, 1, "line 2: unknown kind \"rot13\""},
      {{"container", (dir / "missing.txt").string(), out}, 1, "can't read"},
      {{"dump", (dir / "junk.bin").string()}, 1, "bad entry length at byte 0"},
      {{"keyfile", "5"}, 2, "usage:"},
      {{"encrypt", "0", out}, 2, "usage:"},
      {{"encrypt", KeyList().string(), "0", out, "x", "y"}, 2, "usage:"},
  };
  for (const BadCall& call : calls) {
    const ProcessResult run = RunKeytool(call.arguments);
    EXPECT_EQ(run.exitCode, call.exitCode) << run.output;
    // Only a substring is matched, so messages may carry more, such as paths.
    EXPECT_NE(run.output.find(call.output), std::string::npos) << run.output;
  }
}

TEST(KeytoolTest, HelpGoesToStandardOutput) {
  ProcessOptions options;
  options.executable = std::string(VAULTMOTH_BINARY_DIR) + "/vaultmoth-keytool";
  // The shell receives the executable as $0 and the arguments as "$@" and discards standard error.
  options.prefix = {"sh", "-c", "\"$0\" \"$@\" 2>/dev/null"};  // standard output alone
  const ProcessResult help = RunProcess({"--help"}, options);
  EXPECT_EQ(help.exitCode, 0);
  // rfind at position 0 checks that the output starts with "usage:" and a newline.
  EXPECT_EQ(help.output.rfind("usage:\n", 0), 0u) << help.output;
  EXPECT_NE(help.output.find("vaultmoth-keytool recover"), std::string::npos);
  const ProcessResult wrong = RunProcess({"--help", "extra"}, options);
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_EQ(wrong.output, "");  // the usage went to standard error
}

// An installed key tool finds the key list under its prefix:
// <prefix>/bin/vaultmoth-keytool and <prefix>/share/vaultmoth-cleaner/keys.txt.
TEST(KeytoolTest, KeyFileAndEncryptTakeTheInstalledListWhenGivenNone) {
  TempDir prefix;
  std::filesystem::create_directories(prefix / "bin");
  std::filesystem::create_directories(prefix / "share" / "vaultmoth-cleaner");
  const std::filesystem::path installed = prefix / "bin" / "vaultmoth-keytool";
  // The copy sits under a fresh prefix with no key list yet, so the first call must fail.
  std::filesystem::copy_file(std::string(VAULTMOTH_BINARY_DIR) + "/vaultmoth-keytool", installed);
  ProcessOptions options;
  options.executable = installed;
  const std::string out = (prefix / "out").string();

  // Given no list, the tool looks relative to its own directory, and the message names that path
  // as built, "/../" included.
  const ProcessResult missing = RunProcess({"keyfile", "5", out}, options);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.output.find("the installed one can't be read: " + installed.parent_path().string() +
                                "/../share/vaultmoth-cleaner/keys.txt"),
            std::string::npos)
      << missing.output;
  // A failed call must leave no output file behind.
  EXPECT_FALSE(std::filesystem::exists(out));

  std::filesystem::copy_file(KeyList().string(), prefix / "share" / "vaultmoth-cleaner" / "keys.txt");
  ASSERT_EQ(RunProcess({"keyfile", "5", out}, options).exitCode, 0);
  // The installed list must give the same bytes as naming the list explicitly.
  ASSERT_EQ(RunKeytool({"keyfile", KeyList().string(), "5", (prefix / "expected").string()}).exitCode, 0);
  EXPECT_EQ(ReadBytes(out), ReadBytes(prefix / "expected"));

  WriteBytes(prefix / "plain", std::string(5000, 'x'));
  // The result is written to the target's name with ".xqz" appended, as the reads of a.xqz and
  // b.xqz below show.
  ASSERT_EQ(RunProcess({"encrypt", "0", (prefix / "plain").string(), (prefix / "a").string()}, options).exitCode, 0);
  ASSERT_EQ(RunProcess({"encrypt", KeyList().string(), "0", (prefix / "plain").string(), (prefix / "b").string(), "--seed", "7"},
                       options)
                .exitCode,
            0);
  EXPECT_EQ(ReadBytes(prefix / "a.xqz"), ReadBytes(prefix / "b.xqz"));  // XOR keys take no variant
  EXPECT_NE(ReadBytes(prefix / "a.xqz"), ReadBytes(prefix / "plain"));
  // The error for a missing key names the installed list it searched.
  EXPECT_NE(RunProcess({"keyfile", "99", out}, options).output.find("no key number 99 in " + installed.parent_path().string()),
            std::string::npos);
}

}  // namespace

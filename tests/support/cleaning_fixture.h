#pragma once
// Runs the built cleaner on files encrypted by the key tool, in a temporary
// directory, and reads back what it left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/temp_dir.h"

// Key numbers of data/keys.txt used by the tests.
namespace test_keys {
inline constexpr int kXorNoHeader = 0;      // xqz: header 0, region 8192
inline constexpr int kXorOddHeader = 2;     // lkd: header 37, region 1000005
inline constexpr int kTea16 = 5;            // enc1: header 512, region 1000005, 16 rounds
inline constexpr int kTea64 = 6;            // locked: header 3, region 2000000, 64 rounds
inline constexpr int kAesNoHeader = 8;      // aesx: header 0, region 16384
inline constexpr int kAes128 = 9;           // kx9: header 100, region 1000000
inline constexpr int kAes256 = 11;          // zzv: header 7, region 65536
}  // namespace test_keys

std::filesystem::path KeytoolExecutable();
// Runs the built key tool with `arguments`.
ProcessResult RunKeytool(const std::vector<std::string>& arguments);
// Equal bytes, or where they first differ (without dumping megabytes).
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);
std::filesystem::path KeyList();
// The names of a directory's entries, sorted.
std::vector<std::string> NamesIn(const std::filesystem::path& directory);
// Bytes with runs of 0x00 and 0xFF between random stretches, `size` long.
std::string PlainContent(std::size_t size, unsigned seed, bool withZeroRuns = true);

class CleaningTest : public ::testing::Test {
 protected:
  // Tests run in parallel and one cleaner runs per executable name at a
  // time, so each test runs its own copy.
  CleaningTest();

  // Writes `plain` as `name` and encrypts it with key `keyNumber`; returns the
  // encrypted file's path (name + "." + the key's extension). The plain file is removed.
  // `seed`, when not -1, is the byte the encrypting system made of the name's
  // first letter (a TEA key's variant).
  std::filesystem::path Encrypt(int keyNumber, const std::string& name, const std::string& plain, int seed = -1);
  // Three small text files "<prefix>0.dat" ... encrypted with the XOR key
  // without header: their plain contents and their encrypted bytes.
  struct SmallFiles {
    std::vector<std::string> plains;
    std::vector<std::string> inputs;
  };
  SmallFiles EncryptThreeSmallFiles(const std::string& prefix, std::size_t size, unsigned seed);
  ProcessResult Clean(const std::vector<std::string>& arguments, const ProcessOptions& options = {});
  // The run log's line bodies of the last Clean.
  std::vector<std::string> LogBodies() const;
  bool LogHas(const std::string& body) const;
  bool LogHasPrefix(const std::string& prefix) const;

  std::filesystem::path keyList_ = KeyList();  // the keys Encrypt takes its key from
  TempDir work_;   // the files to clean
  TempDir logs_;   // the cleaner's current directory, where its run log goes
  TempDir tool_;   // the cleaner's own copy
  std::filesystem::path cleaner_;
};

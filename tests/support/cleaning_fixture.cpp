/*
 * Helps the tests run the built key tool and cleaner as child processes and compare the files they
 * leave. The fixture constructor copies the cleaner into `tool_` under a name unique to this
 * process. Encrypt writes plain bytes into `work_`, runs the key tool on them and finds the
 * encrypted file by its name. Clean empties `logs_` and runs the copy there, so LogBodies, LogHas
 * and LogHasPrefix only read the run log of the latest Clean and must come after it.
 */
#include "support/cleaning_fixture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include <unistd.h>

#include "support/run_log_capture.h"

std::filesystem::path KeytoolExecutable() { return std::filesystem::path(VAULTMOTH_BINARY_DIR) / "vaultmoth-keytool"; }
std::vector<std::string> NamesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  // directory_iterator yields entries in no set order, so the names are sorted to make comparisons
  // stable.
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

ProcessResult RunKeytool(const std::vector<std::string>& arguments) {
  ProcessOptions options;
  options.executable = KeytoolExecutable();
  return RunProcess(arguments, options);
}

std::filesystem::path KeyList() { return std::filesystem::path(VAULTMOTH_SOURCE_DIR) / "data" / "keys.txt"; }

::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // The four-iterator mismatch stops at the shorter end, so when one string is a prefix of the
  // other the reported byte is the shorter size: "abc" against "abcd" gives byte 3.
  const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at byte " << (mismatch.first - actual.begin());
}

std::string PlainContent(std::size_t size, unsigned seed, bool withZeroRuns) {
  // mt19937 is fully specified by the standard, so a seed gives the same bytes on every platform.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // Four bytes a draw: the largest files of the tests are hundreds of MB.
  for (std::size_t i = 0; i < size; i += 4) {
    const std::uint32_t word = random();
    // The last draw copies only what is left: for size 10, draws land at 0, 4 and 8, and the last
    // copies 2 bytes. The word is copied in host byte order.
    std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(4, size - i));
  }
  if (!withZeroRuns) return bytes;
  // Each 20000-byte stretch gets zeros at 12000..16000 and 0xFF at 16000..17000 of it; `at` clamps
  // to the end, so a short tail gets partial or empty runs (size 34000: zeros at 32000..34000, no
  // 0xFF).
  for (std::size_t stretch = 0; stretch < size; stretch += 20000) {
    const auto at = [&](std::size_t offset) { return std::min(size, stretch + offset); };
    std::fill(bytes.begin() + at(12000), bytes.begin() + at(16000), '\0');
    std::fill(bytes.begin() + at(16000), bytes.begin() + at(17000), '\xFF');
  }
  return bytes;
}

// The single-instance lock goes by the executable's file name: each copy gets its own.
CleaningTest::CleaningTest() : cleaner_(tool_ / ("vaultmoth-cleaner-" + std::to_string(::getpid()))) {
  // `tool_` is declared before `cleaner_`, so it exists when the initializer uses it. With default
  // options copy_file throws if the target already exists.
  std::filesystem::copy_file(CleanerExecutable(), cleaner_);
}

std::filesystem::path CleaningTest::Encrypt(int keyNumber, const std::string& name, const std::string& plain,
                                            int seed) {
  // The name depends only on the key number; the file is removed after each call, so repeated
  // calls with one key reuse it.
  const std::filesystem::path plainPath = work_ / ("plain-" + std::to_string(keyNumber) + ".tmp");
  WriteBytes(plainPath, plain);
  ProcessOptions options;
  options.executable = KeytoolExecutable();
  std::vector<std::string> arguments = {"encrypt", keyList_.string(), std::to_string(keyNumber), plainPath.string(),
                                        (work_ / name).string()};
  if (seed != -1) arguments.insert(arguments.end(), {"--seed", std::to_string(seed)});
  const ProcessResult result = RunProcess(arguments, options);
  // EXPECT rather than ASSERT, so the search below still runs and reports a missing output.
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::filesystem::remove(plainPath);
  for (const auto& entry : std::filesystem::directory_iterator(work_.path())) {
    const std::string file = entry.path().filename().string();
    // Takes the first entry, in iteration order, that starts with `name` plus a dot and is not a
    // ".backup_by_ovex" copy.
    if (file.size() > name.size() && file.compare(0, name.size() + 1, name + ".") == 0 &&
        file.find(".backup_by_ovex") == std::string::npos) {
      return entry.path();
    }
  }
  ADD_FAILURE() << "vaultmoth-keytool wrote no encrypted file for " << name;
  // An empty path on failure; ReadBytes on it is the caller's problem.
  return {};
}

CleaningTest::SmallFiles CleaningTest::EncryptThreeSmallFiles(const std::string& prefix, std::size_t size,
                                                              unsigned seed) {
  SmallFiles files;
  for (unsigned i = 0; i < 3; ++i) {
    // Seeds seed, seed+1 and seed+2 keep the three contents different; zero runs stay on by
    // default.
    files.plains.push_back(PlainContent(size, seed + i));
    files.inputs.push_back(
        ReadBytes(Encrypt(test_keys::kXorNoHeader, prefix + std::to_string(i) + ".dat", files.plains.back())));
  }
  return files;
}

ProcessResult CleaningTest::Clean(const std::vector<std::string>& arguments, const ProcessOptions& options) {
  // Clearing the directory first leaves FindRunLog only this run's log to find.
  for (const auto& entry : std::filesystem::directory_iterator(logs_.path())) std::filesystem::remove(entry.path());
  ProcessOptions withLogs = options;
  // Options the caller set win; only empty fields take the fixture's defaults.
  if (withLogs.workingDirectory.empty()) withLogs.workingDirectory = logs_.path();
  if (withLogs.executable.empty()) withLogs.executable = cleaner_;
  return RunProcess(arguments, withLogs);
}

std::vector<std::string> CleaningTest::LogBodies() const {
  std::vector<std::string> bodies;
  const std::filesystem::path log = FindRunLog(logs_.path());
  for (const std::string& line : DecodeLogLines(ReadBytes(log))) bodies.push_back(LineBody(line));
  return bodies;
}

bool CleaningTest::LogHas(const std::string& body) const {
  const auto bodies = LogBodies();
  return std::find(bodies.begin(), bodies.end(), body) != bodies.end();
}

bool CleaningTest::LogHasPrefix(const std::string& prefix) const {
  const auto bodies = LogBodies();
  // rfind at position 0 is a starts-with test.
  return std::any_of(bodies.begin(), bodies.end(), [&](const std::string& b) { return b.rfind(prefix, 0) == 0; });
}

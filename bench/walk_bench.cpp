// Times the scanner over a generated tree of 100,000 files (1,000 directories
// of 100 files under two levels of 10) against `find TREE -type f | wc -l`.
// Both run on a warm cache; the ratio of the two times is what to watch.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/text.h"
#include "targets/scan_root.h"

namespace {

// The tree is three directory levels of kFanOut each, with kFilesPerDirectory files in every leaf:
// 10*10*10*100 = 100,000 files, which both benchmarks check their count against.
constexpr int kFanOut = 10;
constexpr int kFilesPerDirectory = 100;
constexpr long kFiles = 1L * kFanOut * kFanOut * kFanOut * kFilesPerDirectory;

// Set once in main before any benchmark runs, then only read.
std::string treePath;

// Each leaf gets paths such as root/d3/d7/d1/file42.doc. open with O_CREAT and an immediate close
// leaves an empty file, and a file that already exists is left as it is.
void MakeTree(const std::string& root) {
  for (int a = 0; a < kFanOut; ++a) {
    for (int b = 0; b < kFanOut; ++b) {
      for (int c = 0; c < kFanOut; ++c) {
        const std::string directory =
            root + "/d" + std::to_string(a) + "/d" + std::to_string(b) + "/d" + std::to_string(c);
        std::filesystem::create_directories(directory);
        for (int f = 0; f < kFilesPerDirectory; ++f) {
          const std::string file = directory + "/file" + std::to_string(f) + ".doc";
          ::close(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
      }
    }
  }
}

// A fresh ScanRoot on every iteration means no walk state carries over. `files` is reset each
// time, so the check after the loop sees only the last iteration's count of valid non-directory
// entries.
void ScannerWalk(benchmark::State& state) {
  const std::wstring target = platform::FromNative(treePath);
  long files = 0;
  for (auto _ : state) {
    ScanRoot root;
    root.SetPath(target);
    files = 0;
    for (auto it = root.begin(), end = root.end(); it != end; ++it) {
      const ScanEntry entry = *it;
      if (entry.valid && !entry.isDirectory) ++files;
    }
    benchmark::DoNotOptimize(files);
  }
  if (files != kFiles) state.SkipWithError("the scanner did not see every file");
  state.counters["files"] = static_cast<double>(files);
}

void FindTypeF(benchmark::State& state) {
  // The path is single-quoted for the shell; it comes from mkdtemp under the temp directory.
  const std::string command = "find '" + treePath + "' -type f | wc -l";
  long files = 0;
  for (auto _ : state) {
    FILE* pipe = ::popen(command.c_str(), "r");
    // A pipe that fails to open, or output that does not parse as a number, gives -1, so the check
    // after the loop reports the failure.
    if (pipe == nullptr || std::fscanf(pipe, "%ld", &files) != 1) files = -1;
    if (pipe != nullptr) ::pclose(pipe);
  }
  if (files != kFiles) state.SkipWithError("find did not see every file");
  state.counters["files"] = static_cast<double>(files);
}

// Real time is measured because most of find's work is done in child processes, whose CPU time the
// benchmark thread would not count.
BENCHMARK(ScannerWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FindTypeF)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own writable buffer
  // is passed.
  std::string pattern = (std::filesystem::temp_directory_path() / "vaultmoth-walk-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  treePath = pattern;
  MakeTree(treePath);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The tree is removed only after every benchmark has run.
  std::filesystem::remove_all(treePath);
  return 0;
}

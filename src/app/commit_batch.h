#pragma once
// Cleaned files are made durable a batch at a time: one flush of their data,
// one sync per directory after they are renamed into place, one after the
// inputs are moved aside. The guarantees are those of a single file: an
// output appears under its name only with its whole content on the disk, an
// input is moved to its backup name only after that, and a file is reported
// cleaned (log line, [Done], counts, report record) only after both. A
// failure of one file is that file's alone.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cleaner/file_record.h"
#include "cleaner/staged_output.h"
#include "console/progress_line.h"

class CommitBatch {
 public:
  struct File {
    std::wstring path;  // the encrypted input
    std::unique_ptr<StagedOutput> output;
    std::uint64_t size = 0;
    std::unique_ptr<ProgressLine> progress;
    FileRecord record;
  };

  void Add(File file);
  // Whether a file of the batch will be put in place under `target`.
  bool Holds(const std::wstring& target) const;
  // 256 files, 64 MB, or 200 ms since the first file came in.
  bool Due() const;
  // Commits and reports every file; nothing when the batch is empty.
  void Commit();

 private:
  std::vector<File> files_;
  std::uint64_t bytes_ = 0;
  std::chrono::steady_clock::time_point first_;
};

// The run's batch of files written but not yet committed.
CommitBatch& PendingOutputs();

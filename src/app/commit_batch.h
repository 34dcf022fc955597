#pragma once
// Cleaned files are made durable a batch at a time: one flush of their data,
// one sync per folder after they are renamed into place, one after the
// inputs are moved aside. The guarantees are those of a single file: an
// output appears under its name only with its whole content on the disk, an
// input is moved to its backup name only after that rename is on the disk,
// and a file is reported cleaned (log line, [Done], counts, report record)
// only after both. A failure of one file is that file's alone. Every step
// goes through the handle of the file's folder.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cleaner/file_record.h"
#include "cleaner/name_claims.h"
#include "cleaner/staged_output.h"
#include "console/progress_line.h"
#include "targets/file_in_folder.h"

class CommitBatch {
 public:
  struct File {
    FileInFolder input;  // the encrypted file
    std::unique_ptr<StagedOutput> output;
    std::uint64_t size = 0;
    std::unique_ptr<ProgressLine> progress;
    FileRecord record;
    // The output was in place already (an earlier run was cut short): it is
    // made durable as it is, and only the input is moved aside.
    bool inPlace = false;
  };

  // Claims the file's names: its input, output, temporary and backup name.
  void Add(File file);
  // Whether a file of the batch will create, replace or move `name` in the folder.
  bool Claims(const platform::DirectoryId& folder, const std::wstring& name) const {
    return claims_.Claimed(folder, name);
  }
  const NameClaims& Claimed() const { return claims_; }
  // 256 files, 64 MB, 64 folders, or 200 ms since the first file came in.
  bool Due() const;
  // Commits and reports every file; nothing when the batch is empty.
  void Commit();
  // Drops every file uncommitted: their temporary files go, their inputs stay
  // untouched, nothing is reported.
  void Drop();

 private:
  std::vector<File> files_;
  NameClaims claims_;
  std::vector<platform::DirectoryId> folders_;
  std::uint64_t bytes_ = 0;
  std::chrono::steady_clock::time_point first_;
};

// The run's batch of files written but not yet committed.
CommitBatch& PendingOutputs();

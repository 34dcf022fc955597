#pragma once
// Cleaned files are made durable a batch at a time: one flush of their data,
// one sync per folder after they are renamed into place, one after the
// inputs are moved aside. The guarantees are those of a single file: an
// output appears under its name only with its whole content on the disk, an
// input is moved to its backup name only after that rename is on the disk,
// and a file is reported cleaned (log line, [Done], counts, report record)
// only after both. A failure of one file is that file's alone. Every step
// goes through the handle of the file's folder.
//
// The steps of a commit run on a thread of their own while the run decrypts
// the next files; what they did is reported by the run's own thread, at its
// next look (Collect) once they are done. One commit runs at a time.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/commit_steps.h"
#include "staging/name_claims.h"

class CommitBatch {
 public:
  using File = CommitFile;

  CommitBatch() = default;
  CommitBatch(const CommitBatch&) = delete;
  CommitBatch& operator=(const CommitBatch&) = delete;
  // A commit still running is waited for, not reported.
  ~CommitBatch();

  // Claims the file's names: its input, output, temporary and backup name.
  void Add(File file);
  // Whether a file waiting or being committed will create, replace or move
  // `name` in the folder.
  bool Claims(const platform::DirectoryId& folder, const std::wstring& name) const {
    return claims_.Claimed(folder, name);
  }
  const NameClaims& Claimed() const { return claims_; }
  // 1,024 files, 256 MB, 64 folders, or a second since the first file came in.
  bool Due() const;
  // Starts committing the files added so far; a commit still running is
  // finished and reported first. Nothing when no file waits.
  void Commit();
  // Reports a commit that is done; with `wait`, waits for one that runs.
  void Collect(bool wait);
  // Commit and Collect(true): every file added so far committed and reported.
  void Finish();
  // Drops the files that wait, uncommitted: their temporary files go, their
  // inputs stay untouched, nothing is reported. A running commit is not
  // touched: Collect it first.
  void Drop();

 private:
  void Report();

  std::vector<File> waiting_;
  std::uint64_t bytes_ = 0;
  std::vector<platform::DirectoryId> folders_;
  std::chrono::steady_clock::time_point first_;
  std::vector<File> committing_;
  std::vector<CommitState> states_;
  std::thread steps_;
  std::atomic<bool> stepsDone_{false};
  NameClaims claims_;  // of the files waiting and those being committed
};

// The run's batch of files written but not yet committed.
CommitBatch& PendingOutputs();

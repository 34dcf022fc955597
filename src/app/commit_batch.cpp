#include "app/commit_batch.h"

#include <algorithm>
#include <set>

#include "app/run_report.h"
#include "cleaner/name_rules.h"
#include "cleaner/not_cleaned.h"
#include "cleaner/overwrite_allowed.h"
#include "cleaner/run_created_files.h"
#include "cleaner/run_summary.h"
#include "log/printable.h"
#include "platform/durable_file.h"
#include "platform/file.h"
#include "targets/path_helpers.h"

namespace {

constexpr std::size_t kMaxFiles = 256;
constexpr std::uint64_t kMaxBytes = 64ull * 1000 * 1000;
constexpr auto kMaxWait = std::chrono::milliseconds(200);

// One sync for each directory that holds some of `paths`.
void SyncDirectories(const std::vector<std::wstring>& paths) {
  std::set<std::wstring> directories;
  for (const std::wstring& path : paths) {
    if (directories.insert(DirectoryOf(path)).second) platform::SyncParentDirectory(path);
  }
}

// The reasons a file of the batch keeps its input where it is.
bool MoveToBackup(CommitBatch::File& file) {
  const std::wstring backup = BackupNameFor(file.path);
  if (!OverwriteAllowed(backup)) {
    Tell(*file.progress, Severity::Info,
         L"User doesn't allow modification of backup file [" + Printable(backup) + L"]");
    return false;
  }
  if (!platform::MoveFileReplace(file.path, backup)) {
    Tell(*file.progress, Severity::Info,
         L"Can't (backup) move file: " + Printable(file.path) + L"] to [" + Printable(backup) + L"]");
    return false;
  }
  file.record.backup = backup;
  return true;
}

}  // namespace

void CommitBatch::Add(File file) {
  if (files_.empty()) first_ = std::chrono::steady_clock::now();
  bytes_ += file.size;
  files_.push_back(std::move(file));
}

bool CommitBatch::Holds(const std::wstring& target) const {
  return std::any_of(files_.begin(), files_.end(), [&](const File& file) { return file.output->Target() == target; });
}

bool CommitBatch::Due() const {
  if (files_.empty()) return false;
  return files_.size() >= kMaxFiles || bytes_ >= kMaxBytes || std::chrono::steady_clock::now() - first_ >= kMaxWait;
}

void CommitBatch::Commit() {
  if (files_.empty()) return;
  std::vector<File> files = std::move(files_);
  files_.clear();
  bytes_ = 0;
  // The data first, with one sync of each file system for the whole batch.
  std::vector<std::wstring> temporaries;
  for (const File& file : files) temporaries.push_back(file.output->TemporaryPath());
  std::vector<bool> placed = platform::SyncFiles(temporaries);
  std::vector<std::wstring> outputs;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (placed[i] && (placed[i] = files[i].output->MoveIntoPlace())) outputs.push_back(files[i].output->Target());
  }
  // Only once the renames are on the disk may an input leave its name.
  SyncDirectories(outputs);

  std::vector<std::wstring> moved;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (placed[i] && MoveToBackup(files[i])) moved.push_back(files[i].path);
  }
  SyncDirectories(moved);

  RunSummary& summary = ThisRunSummary();
  for (std::size_t i = 0; i < files.size(); ++i) {
    File& file = files[i];
    ThisFileRecord() = std::move(file.record);
    const std::wstring& output = file.output->Target();
    if (placed[i]) {
      RememberCreatedFile(output);
      if (!ThisFileRecord().backup.empty()) RememberCreatedFile(ThisFileRecord().backup);
      ++summary.cleaned;
      summary.bytesWritten += file.size;
      ThisFileRecord().bytes = file.size;
      ThisFileRecord().outcome = L"cleaned";
      LogLine(Severity::Info, L"Cleaned [" + Printable(file.path) + L"]");
      file.progress->MarkDone();
    } else {
      ++summary.notCleaned;
      NotWritten(*file.progress, file.path, output);
      ThisFileRecord().outcome = L"not cleaned";
      file.progress->MarkError();
    }
    WriteFileRecord(ThisFileRecord());
  }
}

CommitBatch& PendingOutputs() {
  static CommitBatch batch;
  return batch;
}

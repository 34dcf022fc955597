#include "app/commit_batch.h"

#include <algorithm>
#include <optional>

#include "app/run_report.h"
#include "cleaner/name_rules.h"
#include "cleaner/not_cleaned.h"
#include "cleaner/overwrite_allowed.h"
#include "cleaner/run_created_files.h"
#include "cleaner/run_summary.h"
#include "log/printable.h"
#include "platform/folder_files.h"

namespace {

constexpr std::size_t kMaxFiles = 1024;
constexpr std::uint64_t kMaxBytes = 256ull * 1000 * 1000;
// Each folder stays open until its files are committed.
constexpr std::size_t kMaxFolders = 64;
constexpr auto kMaxWait = std::chrono::milliseconds(1000);

using File = CommitBatch::File;

// What became of one file; the reason is set where a step failed.
struct Progress {
  bool placed = false;
  bool backedUp = false;
  std::wstring reason;
};

// One sync of each folder that holds a file with `step` done; per file, the
// error of its folder's failed sync (none: synced, or not asked for).
std::vector<std::optional<platform::ErrorCode>> SyncFolders(const std::vector<File>& files,
                                                            const std::vector<Progress>& states,
                                                            bool Progress::*step) {
  std::vector<std::pair<const platform::Directory*, std::optional<platform::ErrorCode>>> synced;
  std::vector<std::optional<platform::ErrorCode>> errors(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!(states[i].*step)) continue;
    const platform::Directory* folder = files[i].input.folder.get();
    auto known = std::find_if(synced.begin(), synced.end(), [&](const auto& s) { return s.first == folder; });
    if (known == synced.end()) {
      std::optional<platform::ErrorCode> error;
      if (!platform::SyncFolder(*folder)) error = platform::LastError();
      synced.emplace_back(folder, error);
      known = synced.end() - 1;
    }
    errors[i] = known->second;
  }
  return errors;
}

// Moves the input aside; false with the reason when it stays where it is.
// Only a backup name that something has already is a question.
bool MoveToBackup(File& file, std::wstring& reason) {
  const platform::Directory& folder = *file.input.folder;
  const std::wstring backup = BackupNameFor(file.input.name);
  const std::wstring shownBackup = BackupNameFor(file.input.path);
  platform::NewName moved = platform::RenameInToNewName(folder, file.input.name, backup);
  if (moved == platform::NewName::NameTaken) {
    if (!OverwriteAllowed(shownBackup, platform::GetAttributesIn(folder, backup))) {
      reason = L"user doesn't allow modification of backup file [" + Printable(shownBackup) + L"]";
      return false;
    }
    moved = platform::RenameIn(folder, file.input.name, backup) ? platform::NewName::Done : platform::NewName::Failed;
  }
  if (moved != platform::NewName::Done) {
    reason = platform::ErrorMessage(platform::LastError());
    return false;
  }
  file.record.backup = shownBackup;
  return true;
}

void ReportPlaced(File& file, const Progress& state) {
  RunSummary& summary = ThisRunSummary();
  RememberCreatedFile(*file.input.folder, file.output->Target());
  summary.bytesWritten += file.size;
  ThisFileRecord().bytes = file.size;
  if (state.backedUp) {
    RememberCreatedFile(*file.input.folder, BackupNameFor(file.input.name));
    ++summary.cleaned;
    ThisFileRecord().outcome = L"cleaned";
    LogLine(Severity::Info, L"Cleaned [" + Printable(file.input.path) + L"]" +
                                (file.inPlace ? L", its restored file was already in place" : L""));
  } else {
    // The plain file is in place, the encrypted one still beside it.
    ++summary.cleanedWithoutBackup;
    ThisFileRecord().outcome = L"cleaned without backup";
    ThisFileRecord().reason = state.reason;
    Tell(*file.progress, Severity::Warning,
         L"Can't (backup) move file: [" + Printable(file.input.path) + L"] to [" +
             Printable(BackupNameFor(file.input.path)) + L"], " + state.reason);
    LogLine(Severity::Info, L"Cleaned without backup [" + Printable(file.input.path) + L"]");
  }
  file.progress->MarkDone();
}

void ReportNotPlaced(File& file, const Progress& state) {
  ++ThisRunSummary().notCleaned;
  NotCleaned(*file.progress, file.input.path, Severity::Error, state.reason);
  ThisFileRecord().outcome = L"not cleaned";
  file.progress->MarkError();
}

}  // namespace

void CommitBatch::Add(File file) {
  if (files_.empty()) first_ = std::chrono::steady_clock::now();
  bytes_ += file.size;
  const platform::DirectoryId& folder = file.input.folder->Id();
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(folder);
  claims_.Claim(folder, file.input.name);
  claims_.Claim(folder, file.output->Target());
  if (!file.inPlace) claims_.Claim(folder, file.output->Temporary());
  claims_.Claim(folder, BackupNameFor(file.input.name));
  files_.push_back(std::move(file));
}

bool CommitBatch::Due() const {
  if (files_.empty()) return false;
  return files_.size() >= kMaxFiles || bytes_ >= kMaxBytes || folders_.size() >= kMaxFolders ||
         std::chrono::steady_clock::now() - first_ >= kMaxWait;
}

void CommitBatch::Drop() {
  files_.clear();
  claims_.Clear();
  folders_.clear();
  bytes_ = 0;
}

void CommitBatch::Commit() {
  if (files_.empty()) return;
  std::vector<File> files = std::move(files_);
  Drop();
  std::vector<Progress> states(files.size());
  // The data first, with one sync of each file system for the whole batch.
  std::vector<platform::NameIn> temporaries;
  for (const File& file : files) {
    temporaries.push_back({file.input.folder.get(), file.inPlace ? file.output->Target() : file.output->Temporary()});
  }
  const std::vector<bool> durable = platform::SyncWrittenFiles(temporaries);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (durable[i] && files[i].inPlace) {
      states[i].placed = true;
    } else if (!durable[i]) {
      states[i].reason = L"its content could not be made durable: " + platform::ErrorMessage(platform::LastError());
    } else if (!files[i].output->MoveIntoPlace()) {
      states[i].reason = L"the restored file could not be put in place: " +
                         platform::ErrorMessage(platform::LastError());
    } else {
      states[i].placed = true;
    }
  }
  // Only once the renames are on the disk may an input leave its name.
  const auto placedSync = SyncFolders(files, states, &Progress::placed);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!placedSync[i]) continue;
    states[i].placed = false;
    states[i].reason = L"its folder could not be synced after the restored file was put in place: " +
                       platform::ErrorMessage(*placedSync[i]);
  }

  for (std::size_t i = 0; i < files.size(); ++i) {
    if (states[i].placed) states[i].backedUp = MoveToBackup(files[i], states[i].reason);
  }
  const auto movedSync = SyncFolders(files, states, &Progress::backedUp);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!movedSync[i]) continue;
    Tell(*files[i].progress, Severity::Warning,
         L"The move of [" + Printable(files[i].input.path) + L"] to its backup name may not be on the disk yet: " +
             platform::ErrorMessage(*movedSync[i]));
  }

  for (File& file : files) {
    const std::size_t i = static_cast<std::size_t>(&file - files.data());
    ThisFileRecord() = std::move(file.record);
    if (states[i].placed) {
      ReportPlaced(file, states[i]);
    } else {
      ReportNotPlaced(file, states[i]);
    }
    WriteFileRecord(ThisFileRecord());
  }
}

CommitBatch& PendingOutputs() {
  static CommitBatch batch;
  return batch;
}

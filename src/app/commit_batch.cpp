/*
 * Gathers cleaned files into batches, runs each batch's commit steps on a second thread, and
 * reports the results on the run's thread. Add claims each file's names and counts its bytes and
 * folders, and Due uses those counts and the time of the first file to decide when to commit.
 * Commit first collects any earlier commit, then moves the waiting files to committing_ and starts
 * RunCommitSteps on them. Collect joins that thread and calls Report, which asks about taken
 * backup names, fills in the summary and records, and releases the claims. committing_ and states_
 * are handed between the threads; the atomic stepsDone_ lets Collect(false) poll without blocking.
 */
#include "app/commit_batch.h"

#include <algorithm>
#include <system_error>

#include "app/run_report.h"
#include "cleaner/name_rules.h"
#include "cleaner/not_cleaned.h"
#include "cleaner/overwrite_allowed.h"
#include "cleaner/run_summary.h"
#include "log/printable.h"
#include "platform/folder_files.h"
#include "platform/interrupt.h"
#include "staging/run_created_files.h"

namespace {

// Due's thresholds; whichever is reached first makes the batch due.
constexpr std::size_t kMaxFiles = 1024;
constexpr std::uint64_t kMaxBytes = 256ull * 1000 * 1000;
// Each folder stays open until its files are committed.
constexpr std::size_t kMaxFolders = 64;
constexpr auto kMaxWait = std::chrono::milliseconds(1000);

using File = CommitBatch::File;

// The names a file of a batch holds until it is reported.
template <class Action>
void ForEachName(const File& file, Action action) {
  const platform::DirectoryId& folder = file.input.folder->Id();
  action(folder, file.input.name);
  action(folder, file.output->Target());
  // An in-place output has no temporary name, so only a staged output claims one. Claim and
  // Release both go through this function, so they always cover the same names.
  if (!file.inPlace) action(folder, file.output->Temporary());
  action(folder, BackupNameFor(file.input.name));
}

// Something had the backup name when the steps ran: replaced only after a Yes.
void AskForBackupName(File& file, CommitState& state) {
  const platform::Directory& folder = *file.input.folder;
  const std::wstring backup = BackupNameFor(file.input.name);
  // The backup name built from the full path is used only for the prompt and the messages; folder
  // operations use the bare name.
  const std::wstring shownBackup = BackupNameFor(file.input.path);
  if (!OverwriteAllowed(shownBackup, platform::GetAttributesIn(folder, backup))) {
    state.reason = L"user doesn't allow modification of backup file [" + Printable(shownBackup) + L"]";
  } else if (!platform::RenameIn(folder, file.input.name, backup)) {
    state.reason = platform::ErrorMessage(platform::LastError());
  } else {
    state.backedUp = true;
    // A failed sync after a successful move still counts as backed up; it becomes a warning that
    // ReportPlaced shows.
    if (!platform::SyncFolder(folder)) state.syncWarning = platform::ErrorMessage(platform::LastError());
  }
}

void ReportPlaced(File& file, const CommitState& state) {
  RunSummary& summary = ThisRunSummary();
  RememberCreatedFile(*file.input.folder, file.output->Target());
  summary.bytesWritten += file.size;
  ThisFileRecord().bytes = file.size;
  if (!state.syncWarning.empty()) {
    Tell(*file.progress, Severity::Warning,
         L"The move of [" + Printable(file.input.path) + L"] to its backup name may not be on the disk yet: " +
             state.syncWarning);
  }
  if (state.backedUp) {
    RememberCreatedFile(*file.input.folder, BackupNameFor(file.input.name));
    ThisFileRecord().backup = BackupNameFor(file.input.path);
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

void ReportNotPlaced(File& file, const CommitState& state) {
  ++ThisRunSummary().notCleaned;
  NotCleaned(*file.progress, file.input.path, Severity::Error, state.reason);
  ThisFileRecord().outcome = L"not cleaned";
  file.progress->MarkError();
}

}  // namespace

CommitBatch::~CommitBatch() {
  if (steps_.joinable()) steps_.join();
}

void CommitBatch::Add(File file) {
  // first_ is set only when the batch was empty, so kMaxWait is measured from the oldest waiting
  // file.
  if (waiting_.empty()) first_ = std::chrono::steady_clock::now();
  bytes_ += file.size;
  const platform::DirectoryId& folder = file.input.folder->Id();
  // Folders are counted once each, by linear search; Due stops the list at 64.
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(folder);
  ForEachName(file, [&](const platform::DirectoryId& id, const std::wstring& name) { claims_.Claim(id, name); });
  waiting_.push_back(std::move(file));
}

bool CommitBatch::Due() const {
  // An empty batch is never due, however much time has passed.
  if (waiting_.empty()) return false;
  return waiting_.size() >= kMaxFiles || bytes_ >= kMaxBytes || folders_.size() >= kMaxFolders ||
         std::chrono::steady_clock::now() - first_ >= kMaxWait;
}

void CommitBatch::Commit() {
  if (waiting_.empty()) return;
  // Joining the previous commit is required here: assigning a new thread to steps_ while it is
  // still joinable would call std::terminate.
  Collect(true);
  // The moved-from vector is left valid but unspecified, and clear makes it certainly empty.
  committing_ = std::move(waiting_);
  waiting_.clear();
  bytes_ = 0;
  folders_.clear();
  // Reset before the thread starts; the thread sets it only after states_ is written, so
  // Collect(false) never reads a half-written result.
  stepsDone_ = false;
  try {
    steps_ = std::thread([this] {
      platform::KeepInterruptsFromThisThread();
      states_ = RunCommitSteps(committing_);
      stepsDone_ = true;
    });
  } catch (const std::system_error&) {
    // No thread to be had: the steps run here.
    states_ = RunCommitSteps(committing_);
    stepsDone_ = true;
  }
}

void CommitBatch::Collect(bool wait) {
  // With no commit in flight, or a commit still running when `wait` is false, there is nothing to
  // report yet.
  if (committing_.empty() || (!wait && !stepsDone_)) return;
  if (steps_.joinable()) steps_.join();
  Report();
}

void CommitBatch::Finish() {
  Commit();
  Collect(true);
}

void CommitBatch::Drop() {
  for (const File& file : waiting_) {
    ForEachName(file, [&](const platform::DirectoryId& id, const std::wstring& name) { claims_.Release(id, name); });
  }
  waiting_.clear();
  bytes_ = 0;
  folders_.clear();
}

void CommitBatch::Report() {
  // Moving the files out leaves committing_ empty, so a second Collect before the next Commit
  // returns at once.
  std::vector<File> files = std::move(committing_);
  committing_.clear();
  std::vector<CommitState> states = std::move(states_);
  for (std::size_t i = 0; i < files.size(); ++i) {
    File& file = files[i];
    if (states[i].backupTaken) AskForBackupName(file, states[i]);
    // The file's saved record becomes the current one, so the report helpers write into it.
    ThisFileRecord() = std::move(file.record);
    if (states[i].placed) {
      ReportPlaced(file, states[i]);
    } else {
      ReportNotPlaced(file, states[i]);
    }
    WriteFileRecord(ThisFileRecord());
    // The names are released only after the report, so they stay claimed for as long as the steps
    // might still touch them.
    ForEachName(file, [&](const platform::DirectoryId& id, const std::wstring& name) { claims_.Release(id, name); });
  }
}

CommitBatch& PendingOutputs() {
  // A function-local static; its destructor joins a commit that is still running at exit, without
  // reporting it.
  static CommitBatch batch;
  return batch;
}

/*
 * Makes a batch of staged outputs durable and moves their inputs aside, as a fixed sequence of
 * passes over the whole batch. Each pass updates a CommitState at the same index as its file.
 * First one call syncs every written file, then the outputs are moved into place and their folders
 * synced. Only files still marked placed after that sync have their input renamed to the backup
 * name, and the folders of the moved inputs are synced last. Later passes read the flags that
 * earlier passes set.
 */
#include "app/commit_steps.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "cleaner/name_rules.h"
#include "platform/folder_files.h"

namespace {

// One sync of each folder that holds a file with `step` done; per file, the
// error of its folder's failed sync (none: synced, or not asked for).
std::vector<std::optional<platform::ErrorCode>> SyncFolders(const std::vector<CommitFile>& files,
                                                            const std::vector<CommitState>& states,
                                                            bool CommitState::*step) {
  // Folders are matched by pointer, so each distinct folder is synced once per pass. With files in
  // folders A, A, B, there are two syncs, and files 0 and 1 share A's result.
  std::vector<std::pair<const platform::Directory*, std::optional<platform::ErrorCode>>> synced;
  std::vector<std::optional<platform::ErrorCode>> errors(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The member pointer chooses which flag selects the files, placed or backedUp, so the same
    // function serves both folder syncs.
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

}  // namespace

std::vector<CommitState> RunCommitSteps(std::vector<CommitFile>& files) {
  std::vector<CommitState> states(files.size());
  // The data first, with one sync of each file system for the whole batch.
  std::vector<platform::NameIn> written;
  for (const CommitFile& file : files) {
    // An in-place output has no temporary name, so its target is what gets synced.
    written.push_back({file.input.folder.get(), file.inPlace ? file.output->Target() : file.output->Temporary()});
  }
  const std::vector<bool> durable = platform::SyncWrittenFiles(written);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (durable[i] && files[i].inPlace) {
      states[i].placed = true;
    } else if (!durable[i]) {
      states[i].reason = L"its content could not be made durable: " + platform::ErrorMessage(platform::LastError());
    } else if (const platform::NewName placed = files[i].output->MoveIntoPlace(); placed == platform::NewName::Done) {
      states[i].placed = true;
    } else if (placed == platform::NewName::NameTaken) {
      states[i].reason = L"a file appeared under the restored file's name while it was written; it is not replaced";
    } else {
      states[i].reason = L"the restored file could not be put in place: " +
                         platform::ErrorMessage(platform::LastError());
    }
  }
  // Only once the renames are on the disk may an input leave its name.
  const auto placedSync = SyncFolders(files, states, &CommitState::placed);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!placedSync[i]) continue;
    // A failed folder sync withdraws placed, so the loop below leaves that file's input under its
    // own name.
    states[i].placed = false;
    states[i].reason = L"its folder could not be synced after the restored file was put in place: " +
                       platform::ErrorMessage(*placedSync[i]);
  }

  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!states[i].placed) continue;
    const FileInFolder& input = files[i].input;
    // RenameInToNewName reports NameTaken instead of replacing the name; backupTaken leaves the
    // overwrite question to Report on the run's thread.
    switch (platform::RenameInToNewName(*input.folder, input.name, BackupNameFor(input.name))) {
      case platform::NewName::Done: states[i].backedUp = true; break;
      case platform::NewName::NameTaken: states[i].backupTaken = true; break;
      case platform::NewName::Failed: states[i].reason = platform::ErrorMessage(platform::LastError()); break;
    }
  }
  // Only folders where an input was actually moved are synced. A failure here becomes a warning
  // and does not clear placed.
  const auto movedSync = SyncFolders(files, states, &CommitState::backedUp);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (movedSync[i]) states[i].syncWarning = platform::ErrorMessage(*movedSync[i]);
  }
  return states;
}

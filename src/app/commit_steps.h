#pragma once
// The steps that make a batch of staged outputs durable and move their inputs
// aside, in the order every file needs: its data on the disk, the rename into
// place, the folder synced, the input moved to its backup name, the folder
// synced again. They ask no questions and write nothing to the console or
// the log, so they may run on a thread of their own while the run goes on.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cleaner/file_record.h"
#include "console/progress_line.h"
#include "staging/staged_output.h"
#include "targets/file_in_folder.h"

struct CommitFile {
  FileInFolder input;  // the encrypted file
  std::unique_ptr<StagedOutput> output;
  std::uint64_t size = 0;
  std::unique_ptr<ProgressLine> progress;
  FileRecord record;
  // The output was in place already (an earlier run was cut short): it is
  // made durable as it is, and only the input is moved aside.
  bool inPlace = false;
};

// What became of one file.
struct CommitState {
  bool placed = false;    // the output is in place, and that is on the disk
  bool backedUp = false;  // the input is under its backup name
  // Something has the backup name already: whether to replace it is a
  // question for the user, which these steps do not ask.
  bool backupTaken = false;
  std::wstring reason;      // why a step failed
  std::wstring syncWarning; // the move to the backup name may not be on the disk
};

std::vector<CommitState> RunCommitSteps(std::vector<CommitFile>& files);

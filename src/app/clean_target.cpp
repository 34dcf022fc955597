#include <algorithm>
#include <memory>
#include <vector>

#include "app/commit_batch.h"
#include "app/run_cleaner.h"
#include "app/run_report.h"
#include "app/shorten_path.h"
#include "cleaner/file_record.h"
#include "cleaner/name_rules.h"
#include "cleaner/run_summary.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "cli/run_options.h"
#include "console/console_handler.h"
#include "console/progress_line.h"
#include "log/message.h"
#include "log/printable.h"

namespace {
void Record(const wchar_t* outcome) {
  ThisFileRecord().outcome = outcome;
  WriteFileRecord(ThisFileRecord());
}

// A file handed to the cleaner and not cleaned; the reason is already told.
std::uint8_t NotCleanedFile(ProgressLine& progress) {
  ++ThisRunSummary().notCleaned;
  progress.MarkError();
  Record((GetRunOptions().flags & NoCleaningMode) != 0 ? L"would not clean" : L"not cleaned");
  return Failed;
}

// The names a file's clean will move, create or replace: its input, output
// and backup name.
std::vector<std::wstring> OwnNames(const FileInFolder& file) {
  std::vector<std::wstring> names = {file.name, BackupNameFor(file.name)};
  if (std::wstring output = OutputNameFor(file.name, LoweredExtension(file.name)); !output.empty()) {
    names.push_back(std::move(output));
  }
  return names;
}

// Whether the file's own names meet a name that a file waiting in the batch
// will create, replace or move.
bool MeetsPendingNames(const FileInFolder& file) {
  for (const std::wstring& name : OwnNames(file)) {
    if (PendingOutputs().Claims(file.folder->Id(), name)) return true;
  }
  return false;
}

std::unique_ptr<ProgressLine> FileLine(const std::wstring& path) {
  // A console narrower than 20 columns wraps to a huge width: the path is shown whole.
  const auto width = static_cast<std::uint32_t>(console.width - 20);
  return std::make_unique<ProgressLine>(L"Cleaning [" + ShortenPath(Printable(path), width) + L"]");
}
}  // namespace

void DeferredFiles::Add(const FileInFolder& file) {
  for (const std::wstring& name : OwnNames(file)) claims_.Claim(file.folder->Id(), name);
  files_.push_back(file);
}

bool DeferredFiles::Holds(const FileInFolder& file) const {
  return std::any_of(files_.begin(), files_.end(), [&](const FileInFolder& waiting) {
    return waiting.folder->Id() == file.folder->Id() && waiting.name == file.name;
  });
}

bool DeferredFiles::Meets(const FileInFolder& file) const {
  for (const std::wstring& name : OwnNames(file)) {
    if (claims_.Claimed(file.folder->Id(), name)) return true;
  }
  return false;
}

std::uint8_t CleanTarget(VaultmothQCleaner& cleaner, const FileInFolder& file, bool forced,
                         const DeferredFiles& deferred) {
  const std::wstring& path = file.path;
  RunSummary& summary = ThisRunSummary();
  ++summary.scanned;
  if (!forced) {
    const int check = cleaner.CheckFile(path);
    // Most files of a walk are skipped: their record is made only for a report.
    if (check == kCheckSkip) {
      ++summary.skipped;
      if (RunReportOpen()) {
        ThisFileRecord() = FileRecord{};
        ThisFileRecord().path = path;
        Record(L"skipped");
      }
      return 0;
    }
    if (check == kCheckError) {
      ++summary.notCleaned;
      ThisFileRecord() = FileRecord{};
      ThisFileRecord().path = path;
      ThisFileRecord().reason = L"unknown error ERR3";
      Record(L"not cleaned");
      return Failed;
    }
  }
  ++summary.infected;
  // A file that waits for the end of the run keeps its names until then: one
  // whose names meet them ("a.pdf.xqz" waiting, "a.pdf.xqz.xqz" now) waits
  // behind it, or its output could replace the waiting file's input.
  if (deferred.Meets(file)) {
    LogLine(Severity::Info, L"[" + Printable(file.path) +
                                L"] shares a name with a file that waits for the end of the run: it waits too");
    FileLine(file.path)->MarkLater();
    return Infected | Deferred;
  }
  return Infected | TreatFile(cleaner, file);
}

std::uint8_t TreatFile(VaultmothQCleaner& cleaner, const FileInFolder& file) {
  const std::wstring& path = file.path;
  // Committed one at a time, two files whose names meet ("a.doc.xqz" and
  // "a.doc.xqz.xqz", "a.doc.xqz" and "a.doc.XQZ") end as they should; in one
  // batch the second would destroy the first's input. The batch reports its
  // files through the record at hand: this file's is started after.
  if (MeetsPendingNames(file)) PendingOutputs().Finish();
  ThisFileRecord() = FileRecord{};
  ThisFileRecord().path = path;
  auto progress = FileLine(path);
  progress->SetPercent(0);
  cleaner.claimedNames = &PendingOutputs().Claimed();
  const int result = cleaner.CleanFile(file, *progress);
  if (result == kCleanStaged || result == kCleanInPlace) {
    // Marked, counted and recorded when its batch is committed.
    if (result == kCleanInPlace) ThisFileRecord().alreadyInPlace = true;
    PendingOutputs().Add({file, std::move(cleaner.staged), cleaner.stagedSize, std::move(progress), ThisFileRecord(),
                          result == kCleanInPlace});
    return 0;
  }
  if (result == kCleanDone) {
    // Listed, or its keys detected: the cleaner has named the outcome.
    if ((GetRunOptions().flags & NoCleaningMode) != 0) {
      progress->MarkWouldClean();
    } else {
      progress->MarkDone();
    }
    WriteFileRecord(ThisFileRecord());
    return Cleaned;
  }
  if (result == kCleanDeferred) {
    progress->MarkLater();
    return Deferred;
  }
  if (result != kCleanNotDone) LogLine(Severity::Error, L"Internal error while cleaning " + Printable(path));
  return NotCleanedFile(*progress);
}

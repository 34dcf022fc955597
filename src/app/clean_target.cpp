#include "app/commit_batch.h"
#include "app/run_cleaner.h"
#include "app/run_report.h"
#include "app/shorten_path.h"
#include "cleaner/file_record.h"
#include "cleaner/not_cleaned.h"
#include "cleaner/overwrite_allowed.h"
#include "cleaner/run_summary.h"
#include "cleaner/vaultmoth_q_cleaner.h"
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
  Record(L"not cleaned");
  return Infected | Failed;
}
}  // namespace

std::uint8_t CleanTarget(VaultmothQCleaner& cleaner, const std::wstring& path, bool forced) {
  RunSummary& summary = ThisRunSummary();
  ++summary.scanned;
  ThisFileRecord() = FileRecord{};
  ThisFileRecord().path = path;
  if (!forced) {
    const int check = cleaner.CheckFile(path);
    if (check == kCheckSkip) {
      ++summary.skipped;
      Record(L"skipped");
      return 0;
    }
    if (check == kCheckError) {
      ++summary.notCleaned;
      ThisFileRecord().reason = L"unknown error ERR3";
      Record(L"not cleaned");
      return Failed;
    }
  }
  ++summary.infected;
  // A console narrower than 20 columns wraps to a huge width: the path is shown whole.
  const auto width = static_cast<std::uint32_t>(console.width - 20);
  auto progress = std::make_unique<ProgressLine>(L"Cleaning [" + ShortenPath(Printable(path), width) + L"]");
  progress->SetPercent(0);
  const int result = cleaner.CleanFile(path, *progress);
  if (result == kCleanStaged) {
    const std::wstring output = cleaner.staged->Target();
    // Two inputs of one output name ("a.doc.xqz", "a.doc.XQZ"): the first is
    // put in place, and the second asks before replacing it, as it would have.
    if (PendingOutputs().Holds(output)) {
      PendingOutputs().Commit();
      if (!OverwriteAllowed(output)) {
        cleaner.staged.reset();
        NotCleaned(*progress, path, Severity::Info, L"user doesn't allow modification of file [" + Printable(output) + L"]");
        return NotCleanedFile(*progress);
      }
    }
    // Marked, counted and recorded when its batch is committed.
    PendingOutputs().Add({path, std::move(cleaner.staged), cleaner.stagedSize, std::move(progress), ThisFileRecord()});
    return Infected;
  }
  if (result == kCleanDone) {
    // Listed, or its keys detected: the cleaner has named the outcome.
    progress->MarkDone();
    WriteFileRecord(ThisFileRecord());
    return Infected | Cleaned;
  }
  if (result != kCleanNotDone) LogLine(Severity::Error, L"Internal error while cleaning " + Printable(path));
  return NotCleanedFile(*progress);
}

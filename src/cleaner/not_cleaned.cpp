/*
 * Reports a file that is not cleaned in three places: the run log, the console under the file's
 * line, and the current file's report record.
 */
#include "cleaner/not_cleaned.h"

#include "cleaner/cleaner_interfaces.h"
#include "cleaner/file_record.h"
#include "cli/run_options.h"
#include "log/printable.h"

void Tell(ProgressLine& progress, Severity severity, const std::wstring& text) {
  LogLine(severity, text);
  progress.Note(severity == Severity::Error ? color::kError : color::kWarning, text);
}

int NotCleaned(ProgressLine& progress, const std::wstring& path, Severity severity, const std::wstring& reason,
               const std::wstring& shownReason) {
  // A dry run tells what the real run would do.
  const bool dryRun = (GetRunOptions().flags & NoCleaningMode) != 0;
  const std::wstring line = (dryRun ? L"Would not clean [" : L"Not cleaned [") + Printable(path) + L"]";
  LogLine(severity, reason.empty() ? line : line + L", " + reason);
  // An empty reason leaves the log line bare, while the console and report use shownReason. A
  // non-empty reason takes the place of shownReason everywhere.
  const std::wstring shown = reason.empty() ? shownReason : reason;
  ThisFileRecord().reason = shown;
  progress.Note(severity == Severity::Error ? color::kError : color::kWarning,
                shown.empty() ? line : line + L", " + shown);
  return kCleanNotDone;
}

int NotWritten(ProgressLine& progress, const std::wstring& path, const std::wstring& output,
               platform::ErrorCode error) {
  LogLine(Severity::Error, L"Can't write file [" + Printable(output) + L"]");
  const std::wstring cause = platform::IsDiskFull(error) ? L"disk full, " : L"";
  // The error line above already names the output, so the log's not-cleaned line carries no
  // reason. The console and report get the cause, starting with "disk full, " when the system said
  // so.
  return NotCleaned(progress, path, Severity::Info, {}, cause + L"can't write file [" + Printable(output) + L"]");
}

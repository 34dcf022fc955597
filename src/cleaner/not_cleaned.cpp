#include "cleaner/not_cleaned.h"

#include "cleaner/cleaner_interfaces.h"
#include "cleaner/file_record.h"
#include "log/printable.h"

void Tell(ProgressLine& progress, Severity severity, const std::wstring& text) {
  LogLine(severity, text);
  progress.Note(severity == Severity::Error ? color::kError : color::kWarning, text);
}

int NotCleaned(ProgressLine& progress, const std::wstring& path, Severity severity, const std::wstring& reason,
               const std::wstring& shownReason) {
  const std::wstring line = L"Not cleaned [" + Printable(path) + L"]";
  LogLine(severity, reason.empty() ? line : line + L", " + reason);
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
  return NotCleaned(progress, path, Severity::Info, {}, cause + L"can't write file [" + Printable(output) + L"]");
}

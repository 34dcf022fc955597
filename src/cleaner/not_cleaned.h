#pragma once
// How the cleaner tells about a file it does not clean (or cleans with a
// warning): a line in the run log and, under the file's own line, on the
// console; the reason also goes into the file's report record.
#include <string>

#include "console/progress_line.h"
#include "log/message.h"
#include "platform/file.h"

// The line in the log and, under the file's own line, on the console.
void Tell(ProgressLine& progress, Severity severity, const std::wstring& text);

// "Not cleaned [" path "]" with `reason` in the log. Where the log gave the
// cause on a line of its own before, the console line and the report name it
// as `shownReason` instead. Returns kCleanNotDone.
int NotCleaned(ProgressLine& progress, const std::wstring& path, Severity severity, const std::wstring& reason,
               const std::wstring& shownReason = {});

// The output could not be written (the system said `error`): "Can't write
// file [" output "]" (ERROR), then the file is not cleaned for that reason,
// which names a full disk as such.
int NotWritten(ProgressLine& progress, const std::wstring& path, const std::wstring& output,
               platform::ErrorCode error);

#include "app/entry.h"

#include <cstdio>

#include "app/module_name.h"
#include "cleaner/run_created_files.h"
#include "console/console_handler.h"
#include "log/log_file.h"
#include "log/message.h"
#include "platform/interrupt.h"

namespace {
constexpr const wchar_t* kFatalText = L"Fatal error occured, consult support.";

// Nothing on this path may throw again: each write is on its own.
void ReportFatalError() {
  try {
    WriteConsoleLine(console, color::kError, kFatalText);
  } catch (...) {
  }
  try {
    LogLine(Severity::Error, kFatalText);
  } catch (...) {
  }
  try {
    LogLine(Severity::Plain, L"End (crash)");
  } catch (...) {
  }
}
}  // namespace

int RunWithRunLog(const std::vector<std::wstring>& arguments, const RunFunction& run) {
  const std::wstring logName = ModuleFileName() + L"_" + LogFileStamp() + L".log";
  if (!runLog.Open(logName)) {
    // A line end of its own: the shell's prompt must not overwrite it.
    std::fputs("Couldn't create logfile!\n", stdout);
    std::fflush(stdout);
    return 0;
  }
  RememberCreatedFile(logName);
  platform::SetInterruptLog(runLog.NativeHandle(), L"End (interrupted)");
  try {
    LogLine(Severity::Plain, L"Begin");
    const int result = run(arguments);
    LogLine(Severity::Plain, L"End");
    return result;
  } catch (...) {
    ReportFatalError();
    return 255;
  }
}

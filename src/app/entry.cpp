#include "app/entry.h"

#include <cstdio>

#include "app/module_name.h"
#include "console/console_handler.h"
#include "log/log_file.h"
#include "log/message.h"
#include "platform/durable_file.h"
#include "platform/interrupt.h"
#include "staging/run_created_files.h"
#include "targets/path_helpers.h"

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

// "<stem>.log", or when anything has that name already "<stem>.1.log",
// "<stem>.2.log", ...: names planted in a shared folder neither stop the run
// nor receive its log.
bool OpenRunLog(const std::wstring& stem) {
  constexpr unsigned kMostNames = 1000000;
  for (unsigned n = 0; n < kMostNames; ++n) {
    const std::wstring name = stem + (n == 0 ? L"" : L"." + std::to_wstring(n)) + L".log";
    if (runLog.Open(name)) return true;
    if (!platform::LastErrorWasNameTaken()) return false;
  }
  return false;
}
}  // namespace

int RunWithRunLog(const std::vector<std::wstring>& arguments, const RunFunction& run) {
  if (!OpenRunLog(ModuleFileName() + L"_" + LogFileStamp())) {
    // A line end of its own: the shell's prompt must not overwrite it.
    std::fputs("Couldn't create logfile!\n", stdout);
    std::fflush(stdout);
    return 0;
  }
  if (const auto id = platform::GetFileId(runLog.File()->NativeHandle())) {
    RememberCreatedFile(*id, FileNameOf(runLog.Path()));
  }
  platform::SetInterruptLog(runLog.NativeHandle(), L"End (interrupted)");
  try {
    LogLine(Severity::Plain, L"Begin");
    const int result = run(arguments);
    platform::StopIfInterrupted();
    LogLine(Severity::Plain, L"End");
    return result;
  } catch (const platform::Interrupted& interrupt) {
    try {
      LogLine(Severity::Plain, L"End (interrupted)");
    } catch (...) {
    }
    return 128 + interrupt.Signal();
  } catch (...) {
    ReportFatalError();
    return 255;
  }
}

// The Windows entry point: arguments arrive as UTF-16 already, so they are
// taken as they are instead of being decoded from bytes.
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/run_cleaner.h"
#include "app/version_request.h"
#include "platform/interrupt.h"
#include "platform/process.h"

int wmain(int argc, wchar_t** argv) {
  platform::PrepareProcess();
  platform::HandleInterrupts();
  std::vector<std::wstring> arguments(argv, argv + argc);
  if (AsksForVersion(arguments)) {
    PrintVersion();
    return 0;
  }
  if (!arguments.empty()) platform::SetExecutablePathFallback(arguments[0]);
  return RunWithRunLog(arguments, RunCleaner);
}

/*
 * Prepares the process and interrupt handling, converts argv to wide strings, then either prints
 * the version or runs the cleaner inside the run log.
 */
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/run_cleaner.h"
#include "app/version_request.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  platform::PrepareProcess();
  platform::HandleInterrupts();
  std::vector<std::wstring> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  // argv[0] is kept at index 0, where AsksForVersion does not look.
  for (int i = 0; i < argc; ++i) arguments.push_back(platform::FromNative(argv[i]));
  if (AsksForVersion(arguments)) {
    PrintVersion();
    return 0;
  }
  if (!arguments.empty()) platform::SetExecutablePathFallback(arguments[0]);
  return RunWithRunLog(arguments, RunCleaner);
}

#include "app/run_cleaner.h"
#include "app/shorten_path.h"
#include "cleaner/run_summary.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "console/console_handler.h"
#include "console/progress_line.h"
#include "log/message.h"
#include "log/printable.h"

std::uint8_t CleanTarget(VaultmothQCleaner& cleaner, const std::wstring& path, bool forced) {
  RunSummary& summary = ThisRunSummary();
  ++summary.scanned;
  if (!forced) {
    const int check = cleaner.CheckFile(path);
    if (check == kCheckSkip) {
      ++summary.skipped;
      return 0;
    }
    if (check == kCheckError) {
      ++summary.notCleaned;
      return Failed;
    }
  }
  // A console narrower than 20 columns wraps to a huge width: the path is shown whole.
  const auto width = static_cast<std::uint32_t>(console.width - 20);
  ProgressLine progress(L"Cleaning [" + ShortenPath(Printable(path), width) + L"]");
  progress.SetPercent(0);
  const int result = cleaner.CleanFile(path, progress);
  if (result == kCleanDone) {
    progress.MarkDone();
    return Infected | Cleaned;
  }
  ++summary.notCleaned;
  progress.MarkError();
  if (result != kCleanNotDone) LogLine(Severity::Error, L"Internal error while cleaning " + Printable(path));
  return Infected | Failed;
}

#include "app/run_cleaner.h"

#include <list>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/banner.h"
#include "app/commit_batch.h"
#include "app/process_guards.h"
#include "app/run_report.h"
#include "app/stale_temporaries.h"
#include "cleaner/file_record.h"
#include "cleaner/run_summary.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "cli/run_options.h"
#include "console/console_handler.h"
#include "console/report.h"
#include "log/printable.h"
#include "platform/interrupt.h"
#include "staging/run_created_files.h"
#include "staging/staged_output.h"
#include "targets/path_helpers.h"
#include "targets/scan_root.h"

namespace {
constexpr const wchar_t* kDetectionName = L"Win32/Vaultmoth.Q";
constexpr const wchar_t* kVersionText = L"" VAULTMOTH_VERSION;
constexpr std::size_t kMostDeferredFolders = 256;

// A target that names nothing the walk can take. The log names the folder
// that was looked in (or the target); the console also what was typed; the
// report gets a record for the target as typed.
void LogInvalidPath(const std::wstring& shown, const std::wstring& typed, const wchar_t* reason) {
  const std::wstring line = L"Invalid Path [" + Printable(shown) + L"]";
  WriteConsoleLine(console, color::kWarning, shown == typed ? line : line + L", named as [" + Printable(typed) + L"]");
  LogLine(Severity::Warning, line);
  FileRecord record;
  record.path = typed;
  record.outcome = L"invalid path";
  record.reason = reason;
  WriteFileRecord(record);
}

// A file the walk skips without more ado: not the key's, not the run's own,
// no temporary of a killed run, and no report to tell it to. Most files of a
// walk are such: they are counted without building their paths.
bool PassesOver(VaultmothQCleaner& cleaner, const ScanIterator::ListedFile& file, bool forced) {
  std::uint32_t processId = 0;
  if (forced || RunReportOpen() || cleaner.CheckName(file.name) != kCheckSkip ||
      IsCreatedByThisRun(*file.folder, file.name) ||
      (RemovesStaleTemporaries(cleaner) && IsTemporaryName(file.name, processId))) {
    return false;
  }
  RunSummary& summary = ThisRunSummary();
  ++summary.scanned;
  ++summary.skipped;
  return true;
}

// "2 warnings and 1 error: see <log>", when the log holds any.
void ReportLogPointer() {
  const SeverityCounts& counts = RunLogSeverityCounts();
  if (counts.warnings == 0 && counts.errors == 0) return;
  const auto count = [](std::uint64_t n, const wchar_t* what) {
    return std::to_wstring(n) + L" " + what + (n == 1 ? L"" : L"s");
  };
  std::wstring text;
  if (counts.warnings > 0) text = count(counts.warnings, L"warning");
  if (counts.warnings > 0 && counts.errors > 0) text += L" and ";
  if (counts.errors > 0) text += count(counts.errors, L"error");
  WriteConsoleLine(console, counts.errors > 0 ? color::kError : color::kWarning,
                   text + L": see " + Printable(runLog.Path()));
}

int RunSequence(const std::vector<std::wstring>& arguments) {
  WindowsVersion version;
  QueryWindowsVersion(version);
  if (version.info.dwMajorVersion == 0) return kExitUnsupportedPlatform;

  PrintBanner(kDetectionName, kVersionText);
  ReportBlankLine();
  ReportRule();
  ReportBlankLine();
  PrintSystemReport(version);
  ReportBlankLine();
  if (version.versionMask == 0) {
    Report(Severity::Error, L"Sorry but this Windows version is not supported!");
    return kExitUnsupportedPlatform;
  }

  RunOptions& options = GetRunOptions();
  const auto cleaner = std::make_unique<VaultmothQCleaner>();
  const bool usageAsked = ParseStandardOptions(options, arguments);
  const bool accepted = !usageAsked && cleaner->ParseArguments(options.arguments);
  const bool forced = (options.flags & ForcedMode) != 0;
  console.silent = (options.flags & SilentMode) != 0;
  console.forced = forced;
  if (!accepted) {
    ShowUsage(*cleaner);
    return kExitUsage;
  }

  if (IsAnotherInstanceRunning()) {
    if (!console.silent) {
      console.ShowPrompt(L"Another Instance Running", L"Another instance of the cleaner is already running.",
                         PromptKind::PressAnyKey, PromptStyle::Error);
    }
    return kExitAnotherInstance;
  }
  const Wow64RedirectionGuard redirectionOff;

  if (!cleaner->reportPath.empty() && !OpenRunReport(cleaner->reportPath)) {
    Report(Severity::Error, L"Can't create report file [" + Printable(cleaner->reportPath) + L"]");
    return kExitInitFailed;
  }
  if (!cleaner->Initialize()) {
    LogLine(Severity::Error, L"Cleaner initialization failed!");
    return kExitInitFailed;
  }
  Report(Severity::Info, L"Looking for infected files...");
  ReportRule();
  ReportBlankLine();

  ScanRoot root;
  const std::list<std::wstring> targets = options.arguments;
  int infected = 0;
  // Files whose content gave no evidence about a key the run had not yet
  // confirmed; their folders stay open until the end, so there is a bound.
  DeferredFiles deferred;
  std::set<std::pair<std::uint64_t, std::uint64_t>> deferredFolders;
  for (const std::wstring& target : targets) {
    if (root.SetPath(target) != 0) {
      LogInvalidPath(target, target, L"not a target the cleaner walks");
      continue;
    }
    for (auto entry = root.begin(), end = root.end(); entry != end; ++entry) {
      platform::StopIfInterrupted();
      if (PendingOutputs().Due()) PendingOutputs().Commit();
      PendingOutputs().Collect(false);
      if (const auto listed = entry.CurrentListedFile(); listed && PassesOver(*cleaner, *listed, forced)) continue;
      ScanEntry found = *entry;
      const std::wstring_view shortName = FileNameOf(found.path);
      if (!found.valid) {
        LogInvalidPath(found.path, target, L"not found");
      } else if (!found.isDirectory && !IsCreatedByThisRun(*found.folder, shortName) &&
                 !(RemovesStaleTemporaries(*cleaner) &&
                   RemoveIfStaleTemporary(*found.folder, shortName, found.path))) {
        std::wstring name(shortName);
        const FileInFolder file{std::move(found.folder), std::move(name), std::move(found.path), found.followLink};
        // Named again by a later target while it waits: treated once, at the end.
        if (deferred.Holds(file)) continue;
        cleaner->mayDefer = deferredFolders.size() < kMostDeferredFolders ||
                            deferredFolders.count({file.folder->Id().device, file.folder->Id().inode}) != 0;
        const std::uint8_t result = CleanTarget(*cleaner, file, forced, deferred);
        if (result & Infected) ++infected;
        if (result & Deferred) {
          deferred.Add(file);
          deferredFolders.insert({file.folder->Id().device, file.folder->Id().inode});
        }
      }
    }
    // A later target may name the same files again: they must be in place first.
    PendingOutputs().Finish();
  }
  // The run now knows which keys other files confirmed: the last word.
  cleaner->mayDefer = false;
  for (const FileInFolder& file : deferred.Files()) {
    platform::StopIfInterrupted();
    TreatFile(*cleaner, file);
    if (PendingOutputs().Due()) PendingOutputs().Commit();
    PendingOutputs().Collect(false);
  }
  PendingOutputs().Finish();

  ReportRule();
  Report(color::kEmphasis, Severity::Info, std::to_wstring(infected) + L" infected files found.");
  Report(Severity::Info, SummaryLine(ThisRunSummary()));
  cleaner->spaceShortages.ReportTotals();
  if ((options.flags & NoCleaningMode) != 0) cleaner->spaceNeeds.ReportTotals();
  if (cleaner->filesWithoutKey > 0) {
    Report(Severity::Info, L"No stored key fits " + std::to_wstring(cleaner->filesWithoutKey) +
                               L" files of other extensions: \"vaultmoth-keytool recover\" may find an XOR key "
                               L"from such files");
  }
  console.ShowPrompt(L"Cleaning Finished.", L"The cleaner has successfully finished cleaning your system.",
                     PromptKind::PressAnyKey, PromptStyle::Success);
  return kExitDone;
}

}  // namespace

int RunCleaner(const std::vector<std::wstring>& arguments) {
  int result = 0;
  try {
    result = RunSequence(arguments);
  } catch (const platform::Interrupted& interrupt) {
    // A commit under way is finished and reported; files written but not
    // committed keep their inputs untouched.
    PendingOutputs().Collect(true);
    PendingOutputs().Drop();
    WriteSummaryRecord(ThisRunSummary(), 128 + interrupt.Signal());
    ReportLogPointer();
    throw;
  }
  WriteSummaryRecord(ThisRunSummary(), result);
  ReportLogPointer();
  return result;
}

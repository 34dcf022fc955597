/*
 * Decides a file the way a real run would, without touching the disk. An existing directory
 * refuses the file, and so does an existing output when the run is not forced. After that the dry
 * run's space tally may refuse it, and then the decrypted sample is judged. Only a staged verdict
 * becomes a logged "would clean" and a "listed" record.
 */
#include "cleaner/dry_run.h"

#include "cleaner/cleaner_interfaces.h"
#include "cleaner/file_record.h"
#include "cleaner/not_cleaned.h"
#include "log/message.h"
#include "log/printable.h"
#include "targets/path_helpers.h"

namespace {
int WouldClean(const std::wstring& path, const std::wstring& how) {
  LogLine(Severity::Info, L"Would clean [" + Printable(path) + L"]" + how);
  ThisFileRecord().outcome = L"listed";
  return kCleanDone;
}
}  // namespace

int DecideWithoutCleaning(const FileToRestore& restore, const FileInFolder& file,
                          const std::optional<platform::PathAttributes>& existing, std::uint64_t needed,
                          SpaceNeeds& space, ProgressLine& progress) {
  const std::wstring& path = restore.path;
  const std::wstring shownOutput = Printable(restore.output);
  if (existing && existing->isDirectory) {
    return NotCleaned(progress, path, Severity::Error, L"can't create file [" + shownOutput + L"]");
  }
  // The real run asks; only a forced one is sure of its Yes.
  if (existing && !restore.forced) {
    return NotCleaned(progress, path, Severity::Info,
                      L"file [" + shownOutput + L"] exists: the run replaces it only after a Yes");
  }
  if (const std::wstring refusal = space.Add(*file.folder, DirectoryOf(path), needed); !refusal.empty()) {
    return NotCleaned(progress, path, Severity::Error, refusal);
  }
  const int verdict = JudgeDecrypted(restore, progress);
  // kCleanStaged is what a real run returns once an output is ready. Nothing was written here, so
  // it becomes kCleanDone, and any other verdict goes back unchanged.
  return verdict == kCleanStaged ? WouldClean(path, {}) : verdict;
}

int WouldMoveAsideOnly(const std::wstring& path) {
  return WouldClean(path, L", its restored file is already in place");
}

#include "app/stale_temporaries.h"

#include <optional>

#include "cleaner/vaultmoth_q_cleaner.h"
#include "cli/run_options.h"
#include "log/message.h"
#include "log/printable.h"
#include "platform/folder_files.h"
#include "platform/temporary_mark.h"
#include "staging/staged_output.h"

bool RemovesStaleTemporaries(const VaultmothQCleaner& cleaner) {
  return (GetRunOptions().flags & NoCleaningMode) == 0 && cleaner.mode != DetectKeys;
}

bool RemoveIfStaleTemporary(const platform::Directory& folder, std::wstring_view shortName, const std::wstring& path) {
  std::uint32_t processId = 0;
  if (!IsTemporaryName(shortName, processId)) return false;
  const std::wstring name(shortName);
  // Asked of the open file: others may put another file under the name
  // meanwhile. Only regular files open, and links are not followed.
  platform::FileFacts facts;
  const platform::FileHandle file = platform::OpenFileIn(folder, name, platform::kAccessRead, platform::kOpenExisting,
                                                         platform::FinalLink::Refuse, &facts);
  // A temporary takes its input's owner: the superuser's mark is proof enough.
  const bool own = facts.owner == platform::RunningUserId() || platform::MarkProvesItsMaker();
  if (!file.IsOpen() || !own || facts.links != 1) return false;
  // This run's own mark never says its run is over.
  const std::optional<platform::RunMark> mark = platform::ReadTemporaryMark(file);
  if (!mark || mark->processId != processId || !platform::RunHasEnded(*mark)) return false;
  const std::optional<platform::FileId> named = platform::GetFileIdIn(folder, name);
  if (!named || named->device != facts.id.device || named->inode != facts.id.inode) return false;
  if (!platform::RemoveIn(folder, name)) return false;
  LogLine(Severity::Info, L"Removed temporary file of an interrupted run [" + Printable(path) + L"]");
  return true;
}

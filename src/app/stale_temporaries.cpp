#include "app/stale_temporaries.h"

#include "log/message.h"
#include "log/printable.h"
#include "platform/folder_files.h"
#include "platform/process.h"
#include "staging/staged_output.h"

bool RemoveIfStaleTemporary(const platform::Directory& folder, std::wstring_view shortName, const std::wstring& path) {
  std::uint32_t processId = 0;
  if (!IsTemporaryName(shortName, processId)) return false;
  const std::wstring name(shortName);
  // This run's own are removed by this run; another live process may be
  // writing its own (or may have taken the id of the one that wrote it).
  if (processId == platform::ProcessId() || platform::ProcessIsRunning(processId)) return false;
  const auto owner = platform::GetOwnerIn(folder, name);
  const auto attributes = platform::GetAttributesIn(folder, name);
  if (!owner || *owner != platform::RunningUserId() || !attributes || !attributes->isRegular) return false;
  if (!platform::RemoveIn(folder, name)) return false;
  LogLine(Severity::Info, L"Removed temporary file of an interrupted run [" + Printable(path) + L"]");
  return true;
}

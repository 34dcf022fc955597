#include "cleaner/run_created_files.h"

#include <set>

#include "platform/durable_file.h"

namespace {
// Kept by identity, not by name: the walk may reach a file under another
// spelling of its path than the one it was created under.
std::set<platform::FileId>& CreatedFiles() {
  static std::set<platform::FileId> files;
  return files;
}
}  // namespace

void RememberCreatedFile(const std::wstring& path) {
  if (const auto id = platform::GetFileId(path)) CreatedFiles().insert(*id);
}

bool IsCreatedByThisRun(const std::wstring& path) {
  if (CreatedFiles().empty()) return false;
  const auto id = platform::GetFileId(path);
  return id && CreatedFiles().count(*id) != 0;
}

#include "cleaner/run_created_files.h"

#include <set>

#include "platform/folder_files.h"

namespace {
// Kept by identity, not by name: the walk may reach a file under another
// spelling of its path than the one it was created under.
std::set<platform::FileId>& CreatedFiles() {
  static std::set<platform::FileId> files;
  return files;
}

std::set<std::wstring, std::less<>>& CreatedNames() {
  static std::set<std::wstring, std::less<>> names;
  return names;
}
}  // namespace

void RememberCreatedFile(const platform::FileId& id, std::wstring_view name) {
  CreatedFiles().insert(id);
  CreatedNames().emplace(name);
}

void RememberCreatedFile(const platform::Directory& folder, const std::wstring& name) {
  if (const auto id = platform::GetFileIdIn(folder, name)) RememberCreatedFile(*id, name);
}

bool IsCreatedByThisRun(const platform::Directory& folder, const std::wstring& name) {
  if (CreatedNames().count(name) == 0) return false;
  const auto id = platform::GetFileIdIn(folder, name);
  return id && CreatedFiles().count(*id) != 0;
}

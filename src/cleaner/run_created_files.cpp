#include "cleaner/run_created_files.h"

#include <set>

#include "platform/durable_file.h"
#include "targets/path_helpers.h"

namespace {
// Kept by identity, not by path: the walk may reach a file under another
// spelling of its path than the one it was created under.
std::set<platform::FileId>& CreatedFiles() {
  static std::set<platform::FileId> files;
  return files;
}

// Their last components: only a file of one of these names needs its
// identity looked up, which spares the walk a look-up for every other file.
std::set<std::wstring, std::less<>>& CreatedNames() {
  static std::set<std::wstring, std::less<>> names;
  return names;
}
}  // namespace

void RememberCreatedFile(const std::wstring& path) {
  if (const auto id = platform::GetFileId(path)) {
    CreatedFiles().insert(*id);
    CreatedNames().emplace(FileNameOf(path));
  }
}

bool IsCreatedByThisRun(const std::wstring& path) {
  if (CreatedNames().count(FileNameOf(path)) == 0) return false;
  const auto id = platform::GetFileId(path);
  return id && CreatedFiles().count(*id) != 0;
}

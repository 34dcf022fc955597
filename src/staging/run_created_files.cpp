#include "staging/run_created_files.h"

#include <set>
#include <tuple>

#include "platform/folder_files.h"

namespace {

// By the folder's identity, so that any spelling of the folder's path finds them.
using NameInFolder = std::tuple<std::uint64_t, std::uint64_t, std::wstring>;
std::set<NameInFolder>& CreatedInFolders() {
  static std::set<NameInFolder> files;
  return files;
}

// Their names: only a file of one of these names needs the look-up above.
std::set<std::wstring, std::less<>>& NamesInFolders() {
  static std::set<std::wstring, std::less<>> names;
  return names;
}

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

void RememberCreatedFile(const platform::Directory& folder, const std::wstring& name) {
  CreatedInFolders().emplace(folder.Id().device, folder.Id().inode, name);
  NamesInFolders().insert(name);
}

void RememberCreatedFile(const platform::FileId& id, std::wstring_view name) {
  CreatedFiles().insert(id);
  CreatedNames().emplace(name);
}

bool IsCreatedByThisRun(const platform::Directory& folder, std::wstring_view name) {
  if (NamesInFolders().count(name) != 0 &&
      CreatedInFolders().count(NameInFolder(folder.Id().device, folder.Id().inode, std::wstring(name))) != 0) {
    return true;
  }
  if (CreatedNames().count(name) == 0) return false;
  const auto id = platform::GetFileIdIn(folder, std::wstring(name));
  return id && CreatedFiles().count(*id) != 0;
}

// Creating links needs a privilege on Windows, so a step goes through the
// path the folder's handle has now; the handle keeps the folder from being
// renamed or removed meanwhile, and reparse points under the name are not
// followed unless asked.
#include <windows.h>

#include "platform/folder_files.h"
#include "platform/win32/folder_path.h"

namespace platform {
namespace {

// One flush per file: no call flushes a whole volume for a user.
std::vector<bool> FlushFiles(const std::vector<std::wstring>& paths) {
  // One result per path, in the same order, so callers match results by index; a path that cannot
  // be opened or flushed gives false.
  std::vector<bool> synced;
  for (const std::wstring& path : paths) {
    // FlushFileBuffers needs a handle with write access, and sharing every mode lets the file stay
    // open elsewhere. An empty path, from a folder whose own path could not be read, fails to open
    // here and yields false.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    synced.push_back(file != INVALID_HANDLE_VALUE && ::FlushFileBuffers(file) != 0);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  }
  return synced;
}

std::optional<FileId> FileIdOf(const std::wstring& path) {
  // Opened without asking for data access. Backup semantics let a directory open, and the reparse
  // flag gives a link's own identity rather than its target's.
  HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!ok) return std::nullopt;
  // The index halves join into one number, so high 1 and low 2 give 0x100000002. Paired with the
  // volume serial, this tells apart files with the same index on different volumes.
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Rebuilds the name's full path from the path the folder handle has now; the result is empty when
// that path cannot be had.
std::wstring PathIn(const Directory& folder, const std::wstring& name) {
  std::wstring path;
  if (!PathOf(reinterpret_cast<HANDLE>(folder.Native()), path)) return {};
  return path + L'\\' + name;
}

}  // namespace

FileHandle OpenFileIn(const Directory& folder, const std::wstring& name, std::uint32_t access, int disposition,
                      FinalLink finalLink, FileFacts* facts) {
  const std::wstring path = PathIn(folder, name);
  if (path.empty()) return FileHandle();
  return OpenFile(path, access, disposition, finalLink, facts);
}

std::optional<PathAttributes> GetAttributesIn(const Directory& folder, const std::wstring& name) {
  const std::wstring path = PathIn(folder, name);
  if (path.empty()) return std::nullopt;
  return GetPathAttributes(path);
}

std::optional<FileId> GetFileIdIn(const Directory& folder, const std::wstring& name) {
  const std::wstring path = PathIn(folder, name);
  if (path.empty()) return std::nullopt;
  return FileIdOf(path);
}

// Owners are security identifiers, not numbers.
std::optional<std::uint32_t> GetOwnerIn(const Directory&, const std::wstring&) { return std::nullopt; }

bool RenameIn(const Directory& folder, const std::wstring& from, const std::wstring& to) {
  const std::wstring source = PathIn(folder, from);
  const std::wstring target = PathIn(folder, to);
  // Replaces an existing target. Both names resolve through the same folder path, so the move
  // stays within one folder.
  return !source.empty() && !target.empty() && ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
}

NewName RenameInToNewName(const Directory& folder, const std::wstring& from, const std::wstring& to) {
  const std::wstring source = PathIn(folder, from);
  const std::wstring target = PathIn(folder, to);
  if (source.empty() || target.empty()) return NewName::Failed;
  // Flag 0 makes the move fail when the target exists, so an existing file is never overwritten.
  // Both exists codes map to NameTaken, and any other failure maps to Failed.
  if (::MoveFileExW(source.c_str(), target.c_str(), 0)) return NewName::Done;
  const DWORD error = ::GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? NewName::NameTaken : NewName::Failed;
}

bool RemoveIn(const Directory& folder, const std::wstring& name) {
  const std::wstring path = PathIn(folder, name);
  // DeleteFileW removes files only, so a directory under the name gives false.
  return !path.empty() && ::DeleteFileW(path.c_str());
}

// The file system journals directory changes itself; there is no handle to flush.
bool SyncFolder(const Directory&) { return true; }

std::vector<bool> SyncWrittenFiles(const std::vector<NameIn>& files) {
  std::vector<std::wstring> paths;
  for (const NameIn& file : files) paths.push_back(PathIn(*file.folder, file.name));
  return FlushFiles(paths);
}

std::optional<std::uint64_t> FreeSpaceIn(const Directory& folder) {
  std::wstring path;
  if (!PathOf(reinterpret_cast<HANDLE>(folder.Native()), path)) return std::nullopt;
  ULARGE_INTEGER available{};
  // The folder is named as a directory by its trailing backslash. The first output counts what the
  // calling user may use, which quotas can make less than the volume's free bytes.
  if (!::GetDiskFreeSpaceExW((path + L'\\').c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return available.QuadPart;
}

std::uint32_t RunningUserId() { return 0; }

}  // namespace platform

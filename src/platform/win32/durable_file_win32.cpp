#include <windows.h>

#include "platform/durable_file.h"

namespace platform {

// Permissions live in the access list the new file inherits from its folder;
// what a copy must carry over are the hidden and system marks. Read-only is
// left off: it would make the later replacing rename fail.
bool CopyModeAndOwner(const FileHandle& from, const FileHandle& to) {
  FILE_BASIC_INFO info{};
  HANDLE source = reinterpret_cast<HANDLE>(from.Native());
  HANDLE target = reinterpret_cast<HANDLE>(to.Native());
  if (!::GetFileInformationByHandleEx(source, FileBasicInfo, &info, sizeof info)) return false;
  const DWORD carried = info.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  FILE_BASIC_INFO update{};  // zero times mean "leave unchanged"
  update.FileAttributes = carried != 0 ? carried : FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(target, FileBasicInfo, &update, sizeof update);
}

std::vector<bool> SyncFiles(const std::vector<std::wstring>& paths) {
  std::vector<bool> synced;
  for (const std::wstring& path : paths) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    synced.push_back(file != INVALID_HANDLE_VALUE && ::FlushFileBuffers(file) != 0);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  }
  return synced;
}

bool FlushFileData(const FileHandle& file) { return ::FlushFileBuffers(reinterpret_cast<HANDLE>(file.Native())) != 0; }

// The file system journals directory changes itself; there is no handle to flush.
bool SyncParentDirectory(const std::wstring&) { return true; }

bool LastErrorWasNameTaken() {
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

std::optional<FileId> GetFileId(const std::wstring& path) {
  HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!ok) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace platform

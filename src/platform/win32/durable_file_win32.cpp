#include <windows.h>

#include "platform/durable_file.h"

namespace platform {

// Permissions live in the access list the new file inherits from its folder;
// what a copy must carry over are the hidden and system marks. Read-only is
// left off: it would make the later replacing rename fail.
bool CopyModeAndOwner(const FileHandle& from, const FileFacts&, const FileHandle& to) {
  FILE_BASIC_INFO info{};
  HANDLE source = reinterpret_cast<HANDLE>(from.Native());
  HANDLE target = reinterpret_cast<HANDLE>(to.Native());
  if (!::GetFileInformationByHandleEx(source, FileBasicInfo, &info, sizeof info)) return false;
  const DWORD carried = info.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  FILE_BASIC_INFO update{};  // zero times mean "leave unchanged"
  update.FileAttributes = carried != 0 ? carried : FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(target, FileBasicInfo, &update, sizeof update);
}

bool FlushFileData(const FileHandle& file) { return ::FlushFileBuffers(reinterpret_cast<HANDLE>(file.Native())) != 0; }

bool LastErrorWasNameTaken() {
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

std::optional<FileId> GetFileId(const FileHandle& file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(reinterpret_cast<HANDLE>(file.Native()), &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace platform

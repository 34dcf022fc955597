/*
 * Backs durable file writes on Windows: it flushes a file's data to disk, reports whether the last
 * failure was a name already taken, and identifies a file by volume serial plus 64-bit index.
 */
#include <windows.h>

#include "platform/durable_file.h"

namespace platform {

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

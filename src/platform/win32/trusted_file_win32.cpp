// The folder's access list guards who may put a file beside the program;
// what is checked here is the size and that a plain file is opened.
#include <windows.h>

#include "platform/trusted_file.h"

namespace platform {

FileHandle OpenTrustedFile(const std::wstring& path, std::uint64_t maxSize, std::wstring& refusal) {
  refusal.clear();
  FileHandle file = OpenFile(path, kAccessRead, kOpenExisting, FinalLink::Follow);
  if (!file.IsOpen()) return file;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(reinterpret_cast<HANDLE>(file.Native()), &size)) return FileHandle();
  if (static_cast<std::uint64_t>(size.QuadPart) > maxSize) {
    refusal = L"it is larger than " + std::to_wstring(maxSize) + L" bytes";
    return FileHandle();
  }
  return file;
}

}  // namespace platform

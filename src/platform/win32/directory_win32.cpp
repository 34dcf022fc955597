// A directory is held open by a handle, which keeps it from being removed or
// renamed under the walk; its listing goes through the path the handle has now.
#include <windows.h>

#include <algorithm>

#include <vector>

#include "platform/directory.h"
#include "platform/text.h"
#include "platform/win32/folder_path.h"

namespace platform {
namespace {

HANDLE Handle(const Directory& directory) { return reinterpret_cast<HANDLE>(directory.Native()); }

// Opens the name itself: a link or junction there is refused unless it is to
// be followed, and then the directory it leads to is opened.
Directory OpenByPath(const std::wstring& path, FinalLink finalLink) {
  const DWORD linkFlag = finalLink == FinalLink::Follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle =
      ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | linkFlag, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Directory();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    ::CloseHandle(handle);
    ::SetLastError(ERROR_DIRECTORY);
    return Directory();
  }
  return Directory(reinterpret_cast<NativeFile>(handle),
                   DirectoryId{info.dwVolumeSerialNumber,
                               (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow});
}

EntryKind KindOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Symlink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  return EntryKind::Regular;
}

}  // namespace

// With the long-path prefix, so that a walk is not bounded by the length of
// names given without it.
bool PathOf(HANDLE handle, std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return false;
    if (n < buffer.size()) {
      path.assign(buffer.data(), n);
      if (!path.empty() && path.back() == L'\\') path.pop_back();  // a drive's root
      return true;
    }
    buffer.resize(n + 1);
  }
}

void Directory::Close() {
  if (fd_ != kNoFile) {
    const DWORD saved = ::GetLastError();
    ::CloseHandle(reinterpret_cast<HANDLE>(fd_));
    ::SetLastError(saved);
    fd_ = kNoFile;
  }
}

Directory OpenDirectory(const std::wstring& path, FinalLink finalLink) { return OpenByPath(path, finalLink); }

Directory OpenSubdirectory(const Directory& parent, const std::wstring& name) {
  std::wstring path;
  if (!PathOf(Handle(parent), path)) return Directory();
  return OpenByPath(path + L'\\' + name, FinalLink::Refuse);
}

bool ReadDirectory(const Directory& directory, std::vector<DirectoryItem>& items) {
  items.clear();
  std::wstring path;
  if (!PathOf(Handle(directory), path)) return false;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    std::wstring name = found.cFileName;
    const std::size_t size = ToNative(name).size();
    items.push_back(DirectoryItem{std::move(name), KindOf(found.dwFileAttributes), size});
  } while (::FindNextFileW(search, &found));
  const DWORD error = ::GetLastError();
  ::FindClose(search);
  std::sort(items.begin(), items.end(), [](const DirectoryItem& a, const DirectoryItem& b) { return a.name < b.name; });
  ::SetLastError(error);
  return error == ERROR_NO_MORE_FILES;
}

// Drives are judged where a walk starts; inside one, everything is walked.
bool IsWalkableFileSystem(const Directory&) { return true; }

// A path naming a drive must be on a fixed disk: removable, optical, RAM and
// network drives are refused. Paths without a drive letter are not judged.
bool IsOnWalkableFileSystem(const std::wstring& path) {
  const std::size_t colon = path.find(L':');
  if (colon == std::wstring::npos) return true;
  return ::GetDriveTypeW((path.substr(0, colon + 1) + L'\\').c_str()) == DRIVE_FIXED;
}

bool LeadsToRegularFile(const std::wstring& path) {
  HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const FileHandle opened(reinterpret_cast<NativeFile>(handle));  // closes it on every return
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

// Paths are handed to the system without the long-path prefix.
std::size_t MaxPathBytes() { return MAX_PATH - 1; }
ErrorCode PathTooLongError() { return ERROR_FILENAME_EXCED_RANGE; }

}  // namespace platform

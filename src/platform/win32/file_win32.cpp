#include <windows.h>

#include <string>
#include <vector>

#include "platform/file.h"

namespace platform {
namespace {

HANDLE Handle(const FileHandle& file) { return reinterpret_cast<HANDLE>(file.Native()); }

// Reparse points (links, junctions) are opened as themselves and then refused,
// like every other name that is not a plain file on a disk.
bool IsPlainDiskFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
    ::SetLastError(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? ERROR_DIRECTORY : ERROR_CANT_ACCESS_FILE);
    return false;
  }
  return true;
}

// Open to the token's user alone. The list is protected, so nothing the
// folder would pass on is added to it.
class PrivateSecurity {
 public:
  PrivateSecurity() = default;
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;

  // False, with the system's error, where the token's user cannot be learnt.
  bool Build() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    const bool known = size > 0 && ::GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    const DWORD error = ::GetLastError();
    ::CloseHandle(token);
    ::SetLastError(error);
    if (!known) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    list_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
    ACL* list = reinterpret_cast<ACL*>(list_.data());
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    return ::InitializeAcl(list, static_cast<DWORD>(list_.size()), ACL_REVISION) &&
           ::AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
           ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
           ::SetSecurityDescriptorDacl(&descriptor_, TRUE, list, FALSE) &&
           ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }
  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

 private:
  std::vector<BYTE> user_;  // TOKEN_USER
  std::vector<BYTE> list_;  // ACL
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace

ErrorCode LastError() { return static_cast<ErrorCode>(::GetLastError()); }

std::wstring ErrorMessage(ErrorCode error) {
  wchar_t text[256] = {};
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error), 0, text, 256, nullptr);
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L'.')) --n;
  return std::wstring(text, n) + L" (error " + std::to_wstring(error) + L")";
}

bool IsDiskFull(ErrorCode error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

void FileHandle::Close() {
  if (fd_ != kNoFile) {
    const DWORD saved = ::GetLastError();
    ::CloseHandle(reinterpret_cast<HANDLE>(fd_));
    ::SetLastError(saved);
    fd_ = kNoFile;
  }
}

FileHandle OpenFile(const std::wstring& path, std::uint32_t access, int disposition, FinalLink finalLink,
                    FileFacts* facts) {
  DWORD desired = 0;
  if (access & kAccessRead) desired |= GENERIC_READ;
  if (access & kAccessWrite) desired |= GENERIC_WRITE;
  // Truncation waits until the name is known to be a plain file.
  DWORD creation;
  switch (disposition) {
    case kCreateNew: creation = CREATE_NEW; break;
    case kCreateAlways: creation = OPEN_ALWAYS; break;
    case kOpenExisting: creation = OPEN_EXISTING; break;
    case kOpenAlways: creation = OPEN_ALWAYS; break;
    case kTruncateExisting: creation = OPEN_EXISTING; break;
    // Owners and link counts are not the guard here: the file's access list is.
    case kReplaceOwn: creation = OPEN_ALWAYS; break;
    case kCreatePrivate: creation = CREATE_NEW; break;
    default: ::SetLastError(ERROR_INVALID_PARAMETER); return FileHandle();
  }
  PrivateSecurity privateSecurity;
  SECURITY_ATTRIBUTES* security = nullptr;
  if (disposition == kCreatePrivate) {
    if (!privateSecurity.Build()) return FileHandle();
    security = privateSecurity.Attributes();
    // So that the handle can then give it the access of the file it is made from.
    desired |= READ_CONTROL | WRITE_DAC | WRITE_OWNER;
  }
  // Others may read, write, rename or delete the file meanwhile, as on POSIX; the
  // cleaner itself renames files it still holds open.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD linkFlag = finalLink == FinalLink::Follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle =
      ::CreateFileW(path.c_str(), desired, share, security, creation, FILE_ATTRIBUTE_NORMAL | linkFlag, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FileHandle();
  FileHandle file(reinterpret_cast<NativeFile>(handle));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!IsPlainDiskFile(handle, info)) return FileHandle();
  const bool truncated = disposition == kCreateAlways || disposition == kTruncateExisting || disposition == kReplaceOwn;
  if (truncated && !SetEndOfFile(file, 0)) return FileHandle();
  if (facts != nullptr) {
    facts->id = FileId{info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    facts->size = truncated ? 0 : (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    facts->links = info.nNumberOfLinks;
    facts->allocated = facts->size;
  }
  return file;
}

std::int64_t ReadFile(const FileHandle& file, void* buffer, std::uint32_t count) {
  auto* out = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    DWORD got = 0;
    if (!::ReadFile(Handle(file), out + done, count - done, &got, nullptr)) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool WriteFile(const FileHandle& file, const void* buffer, std::uint32_t count) {
  const auto* in = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    DWORD put = 0;
    if (!::WriteFile(Handle(file), in + done, count - done, &put, nullptr)) return false;
    if (put == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += put;
  }
  return true;
}

std::uint64_t SetFilePointer(const FileHandle& file, std::int64_t distance, int method) {
  const DWORD from = method == kSeekBegin ? FILE_BEGIN : method == kSeekCurrent ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER move{};
  move.QuadPart = distance;
  LARGE_INTEGER now{};
  if (!::SetFilePointerEx(Handle(file), move, &now, from)) return kInvalidOffset;
  return static_cast<std::uint64_t>(now.QuadPart);
}

// The system cuts a file at its pointer; the caller's pointer stays where it was.
bool SetEndOfFile(const FileHandle& file, std::uint64_t length) {
  const std::uint64_t saved = SetFilePointer(file, 0, kSeekCurrent);
  if (saved == kInvalidOffset) return false;
  if (SetFilePointer(file, static_cast<std::int64_t>(length), kSeekBegin) == kInvalidOffset) return false;
  const bool cut = ::SetEndOfFile(Handle(file));
  const DWORD error = ::GetLastError();
  SetFilePointer(file, static_cast<std::int64_t>(saved), kSeekBegin);
  ::SetLastError(error);
  return cut;
}


RangeCopy CopyFileRange(const FileHandle& from, const FileHandle& to, std::uint64_t count) {
  return CopyThroughBuffer(from, to, count);
}

// Block cloning (ReFS) is not used yet: every output is written whole.
bool CloneFile(const FileHandle&, const FileHandle&) { return false; }

std::optional<PathAttributes> GetPathAttributes(const std::wstring& path) {
  const DWORD word = ::GetFileAttributesW(path.c_str());
  if (word == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  PathAttributes attributes;
  attributes.isSymlink = word & FILE_ATTRIBUTE_REPARSE_POINT;
  attributes.isDirectory = (word & FILE_ATTRIBUTE_DIRECTORY) && !attributes.isSymlink;
  attributes.isRegular = !(word & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
  attributes.word = word;
  return attributes;
}

}  // namespace platform

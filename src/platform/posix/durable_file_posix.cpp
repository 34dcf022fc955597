#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/durable_file.h"
#include "platform/path_separator.h"
#include "platform/text.h"

namespace platform {

bool CopyModeAndOwner(const FileHandle& from, const FileHandle& to) {
  struct stat st{};
  if (::fstat(from.Native(), &st) != 0) return false;
  if (::geteuid() == 0 && ::fchown(to.Native(), st.st_uid, st.st_gid) != 0) return false;
  return ::fchmod(to.Native(), st.st_mode & 07777) == 0;
}

std::vector<bool> SyncFiles(const std::vector<std::wstring>& paths) {
  // One syncfs per device serves every file on it.
  std::vector<bool> synced(paths.size(), false);
  std::vector<std::pair<dev_t, bool>> devices;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string native = ToNative(paths[i]);
    struct stat st{};
    if (::lstat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    auto known = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.first == st.st_dev; });
    if (known == devices.end()) {
      const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      devices.emplace_back(st.st_dev, fd >= 0 && ::syncfs(fd) == 0);
      if (fd >= 0) ::close(fd);
      known = devices.end() - 1;
    }
    synced[i] = known->second;
  }
  return synced;
}

bool FlushFileData(const FileHandle& file) { return ::fdatasync(file.Native()) == 0; }

bool SyncParentDirectory(const std::wstring& path) {
  const std::size_t last = path.rfind(kPathSeparator);
  const std::wstring directory = last == std::wstring::npos ? L"." : last == 0 ? L"/" : path.substr(0, last);
  const int fd = ::open(ToNative(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

bool LastErrorWasNameTaken() { return errno == EEXIST; }

std::optional<FileId> GetFileId(const std::wstring& path) {
  struct stat st{};
  if (::lstat(ToNative(path).c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace platform

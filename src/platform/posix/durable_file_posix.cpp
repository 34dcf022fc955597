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
  static const bool superuser = ::geteuid() == 0;
  if (superuser && ::fchown(to.Native(), st.st_uid, st.st_gid) != 0) return false;
  return ::fchmod(to.Native(), st.st_mode & 07777) == 0;
}

bool FlushFileData(const FileHandle& file) { return ::fdatasync(file.Native()) == 0; }

bool LastErrorWasNameTaken() { return errno == EEXIST; }

std::optional<FileId> GetFileId(const FileHandle& file) {
  struct stat st{};
  if (::fstat(file.Native(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace platform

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

bool CopyModeAndOwner(const FileHandle&, const FileFacts& fromFacts, const FileHandle& to) {
  // What a file created now gets without being told: the process's owner and
  // group, 0666 less the umask (asked once: the program creates no file from
  // two threads).
  static const uid_t user = ::geteuid();
  static const gid_t group = ::getegid();
  static const mode_t created = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  if (user == 0 && (fromFacts.owner != user || fromFacts.group != group) &&
      ::fchown(to.Native(), fromFacts.owner, fromFacts.group) != 0) {
    return false;
  }
  return fromFacts.mode == created || ::fchmod(to.Native(), fromFacts.mode) == 0;
}

bool FlushFileData(const FileHandle& file) { return ::fdatasync(file.Native()) == 0; }

bool LastErrorWasNameTaken() { return errno == EEXIST; }

std::optional<FileId> GetFileId(const FileHandle& file) {
  struct stat st{};
  if (::fstat(file.Native(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace platform

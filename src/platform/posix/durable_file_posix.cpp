/*
 * POSIX helpers for durable writes: flushing a file's data, recognizing a name already taken
 * through errno, and identifying a file by its device and inode.
 */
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

// fdatasync may skip metadata that is not needed to read the data back, such as the modification
// time.
bool FlushFileData(const FileHandle& file) { return ::fdatasync(file.Native()) == 0; }

bool LastErrorWasNameTaken() { return errno == EEXIST; }

std::optional<FileId> GetFileId(const FileHandle& file) {
  struct stat st{};
  if (::fstat(file.Native(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace platform

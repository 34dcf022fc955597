#pragma once
// What it takes to replace a file without ever leaving half of it under its name.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace platform {

// Gives `to` the permission bits of `from` and, when we run as the superuser,
// its owner and group.
bool CopyModeAndOwner(const FileHandle& from, const FileHandle& to);

// Waits until the bytes written to `file` so far are on the disk. Safe while
// another thread goes on writing to it.
bool FlushFileData(const FileHandle& file);

// Whether the last failed create found the name already taken.
bool LastErrorWasNameTaken();

// Identity of a file, independent of the name it is reached by.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator<(const FileId& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};
// Of an open file.
std::optional<FileId> GetFileId(const FileHandle& file);

}  // namespace platform

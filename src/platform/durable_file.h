#pragma once
// What it takes to replace a file without ever leaving half of it under its name.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"

namespace platform {

// Waits until the bytes written to `file` so far are on the disk. Safe while
// another thread goes on writing to it.
bool FlushFileData(const FileHandle& file);

// Whether the last failed create found the name already taken.
bool LastErrorWasNameTaken();

// Of an open file.
std::optional<FileId> GetFileId(const FileHandle& file);

}  // namespace platform

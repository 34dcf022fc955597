#pragma once
// What the POSIX file calls share: the one open, relative to a folder's
// descriptor (AT_FDCWD for a path as typed), and the reading of a mode.
// POSIX only.
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace platform {

FileHandle OpenAt(int folder, const std::string& name, std::uint32_t access, int disposition, FinalLink finalLink,
                  FileFacts* facts);
PathAttributes AttributesOf(mode_t mode);

}  // namespace platform

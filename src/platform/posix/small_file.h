#pragma once
// The start of a small system file (an id, a status line), read in one go.
// POSIX only.
#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// At most `limit` bytes from the start of `path`; nullopt when it cannot be
// opened as a regular file or read. Links are followed (such files are often
// links to one another); a FIFO under the name does not block.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit);

}  // namespace platform

#pragma once
// Writing every byte to a descriptor, for the paths that may run inside a
// signal handler: only write() is called. POSIX only.
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace platform {

// Gives up silently on an error: a console or log that cannot be written to
// must not stop what is being put back or cleaned up.
inline void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace platform

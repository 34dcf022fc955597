#include <sys/utsname.h>

#include <cstring>

#include "platform/wow64.h"

namespace platform {

bool IsWow64Process() {
  if constexpr (sizeof(void*) >= 8) {
    return false;
  } else {
    struct utsname names{};
    if (::uname(&names) != 0) return false;
    // Every 64-bit Linux architecture name carries "64" (x86_64, aarch64,
    // ppc64le, riscv64, ...) except IBM's s390x.
    return std::strstr(names.machine, "64") != nullptr || std::strcmp(names.machine, "s390x") == 0;
  }
}

// POSIX systems do not redirect file-system paths by program width.
void* DisableFileSystemRedirection() { return nullptr; }
void RestoreFileSystemRedirection(void*) {}

}  // namespace platform

/*
 * Reports the running kernel's release from uname as an OsVersion, keeping only its leading dotted
 * numbers; a failed uname gives a default OsVersion.
 */
#include <sys/utsname.h>

#include <cstdint>

#include "platform/os_version.h"
#include "platform/posix/kernel_release.h"

namespace platform {

OsVersion ParseKernelRelease(std::string_view release) {
  std::uint32_t parts[3] = {};
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= release.size() || release[pos] != '.') break;
      ++pos;
    }
    const std::size_t start = pos;
    // Digits accumulate in 64 bits and are checked after each one, so a part like 4294967296
    // returns a default OsVersion before anything can wrap.
    std::uint64_t number = 0;
    while (pos < release.size() && release[pos] >= '0' && release[pos] <= '9') {
      number = number * 10 + static_cast<std::uint64_t>(release[pos] - '0');
      if (number > UINT32_MAX) return OsVersion{};
      ++pos;
    }
    // No digits after a dot ends parsing, so "6." gives 6.0.0.
    if (pos == start) {
      if (i == 0) return OsVersion{};
      break;
    }
    parts[i] = static_cast<std::uint32_t>(number);
  }
  OsVersion version;
  version.major = parts[0];
  version.minor = parts[1];
  version.build = parts[2];
  return version;
}

VersionScheme NativeVersionScheme() { return VersionScheme::LinuxKernel; }

OsVersion QueryOsVersion() {
  struct utsname names{};
  if (::uname(&names) != 0) return OsVersion{};
  return ParseKernelRelease(names.release);
}

}  // namespace platform

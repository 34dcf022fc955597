#pragma once
// The running system's version numbers, and which table judges them.
#include <cstdint>

namespace platform {

struct OsVersion {
  std::uint32_t major = 0;  // 0 when the version could not be read
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
  std::uint16_t servicePack = 0;
  std::uint8_t productType = 1;  // 1 workstation, anything else server
};

// The numbering a version belongs to: Windows releases or Linux kernels.
enum class VersionScheme { WindowsRelease, LinuxKernel };

VersionScheme NativeVersionScheme();
OsVersion QueryOsVersion();

}  // namespace platform

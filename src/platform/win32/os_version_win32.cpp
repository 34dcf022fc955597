/*
 * Reports Windows as the native version scheme and fills an OsVersion from GetVersionExW. The size
 * field must name the extended structure so that the service pack and product type come back too;
 * a failed call gives a default OsVersion.
 */
#include <windows.h>

#include "platform/os_version.h"

namespace platform {

VersionScheme NativeVersionScheme() { return VersionScheme::WindowsRelease; }

OsVersion QueryOsVersion() {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return OsVersion{};
  OsVersion version;
  version.major = info.dwMajorVersion;
  version.minor = info.dwMinorVersion;
  version.build = info.dwBuildNumber;
  version.servicePack = info.wServicePackMajor;
  version.productType = info.wProductType;
  return version;
}

}  // namespace platform

/*
 * Reads the running system's version into the platform's extended version record and reduces it to
 * a one-bit support mask, using the table that matches how the system numbers its versions. Also
 * names and takes the single-instance lock, and switches file-system redirection off for a guard's
 * lifetime. The lock name starts with the executable's file name, so copies under other names do
 * not block each other.
 */
#include "app/process_guards.h"

#include "app/module_name.h"
#include "platform/instance_lock.h"
#include "platform/os_version.h"
#include "platform/wow64.h"

namespace {
constexpr std::uint32_t kLinuxSupported = 0x400;
}  // namespace

void QueryWindowsVersion(WindowsVersion& version) {
  version = WindowsVersion{};
  version.info.dwOSVersionInfoSize = kVersionRecordSize;
  const platform::OsVersion os = platform::QueryOsVersion();
  version.info.dwMajorVersion = os.major;
  version.info.dwMinorVersion = os.minor;
  version.info.dwBuildNumber = os.build;
  version.info.wServicePackMajor = os.servicePack;
  version.info.wProductType = os.productType;
  ClassifyWindowsVersion(version);
}

void ClassifyWindowsVersion(WindowsVersion& version) {
  version.versionMask = platform::NativeVersionScheme() == platform::VersionScheme::WindowsRelease
                            ? WindowsReleaseMask(version.info)
                            : LinuxKernelMask(version.info);
}

std::uint32_t WindowsReleaseMask(const OsVersionInfoEx& info) {
  // Product type 1 is a workstation. Version 6.x splits into workstation and server bits: 6.1
  // workstation gives 0x80, 6.1 server gives 0x40.
  const bool workstation = info.wProductType == 1;
  if (info.dwMajorVersion == 5) {
    switch (info.dwMinorVersion) {
      case 0: return 0x1;
      case 1: return 0x2;
      case 2: return 0x4;
      default: return 0;
    }
  }
  if (info.dwMajorVersion == 6) {
    switch (info.dwMinorVersion) {
      case 0: return workstation ? 0x10 : 0x20;
      case 1: return workstation ? 0x80 : 0x40;
      case 2: return workstation ? 0x200 : 0x100;
      default: return 0;
    }
  }
  return 0;
}

std::uint32_t LinuxKernelMask(const OsVersionInfoEx& info) {
  // Example: kernel 3.9 gives 0, while 3.10 and 4.0 both give the supported bit.
  const bool supported = info.dwMajorVersion > 3 || (info.dwMajorVersion == 3 && info.dwMinorVersion >= 10);
  return supported ? kLinuxSupported : 0;
}

std::wstring InstanceLockName() { return ModuleFileName() + L"-7C3D19E2-5A0B-4f6c-9E27-D4B81C06A3F5"; }

bool IsAnotherInstanceRunning() {
  return platform::TakeInstanceLock(InstanceLockName()) == platform::InstanceLock::HeldByAnother;
}

bool IsWow64() { return platform::IsWow64Process(); }

Wow64RedirectionGuard::Wow64RedirectionGuard() : active_(IsWow64()) {
  if (active_) savedValue_ = platform::DisableFileSystemRedirection();
}

Wow64RedirectionGuard::~Wow64RedirectionGuard() {
  if (active_ && savedValue_ != nullptr) platform::RestoreFileSystemRedirection(savedValue_);
}

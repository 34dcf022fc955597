#pragma once
// Guards a run passes before any file is touched: a supported platform
// version, one instance per executable name, no file-system redirection.
#include <cstdint>
#include <string>

// The platform's extended version record, field for field.
struct OsVersionInfoEx {
  std::uint32_t dwOSVersionInfoSize = 0;
  std::uint32_t dwMajorVersion = 0;  // 0: the version could not be read
  std::uint32_t dwMinorVersion = 0;
  std::uint32_t dwBuildNumber = 0;
  std::uint32_t dwPlatformId = 0;
  char16_t szCSDVersion[128] = {};
  std::uint16_t wServicePackMajor = 0;
  std::uint16_t wServicePackMinor = 0;
  std::uint16_t wSuiteMask = 0;
  std::uint8_t wProductType = 0;  // 1 workstation, anything else server
  std::uint8_t wReserved = 0;
};

struct WindowsVersion {
  OsVersionInfoEx info;
  std::uint32_t versionMask = 0;  // one bit naming the supported release; 0: unsupported
};

inline constexpr std::uint32_t kVersionRecordSize = 284;

// Fills the record from the running system and classifies it.
void QueryWindowsVersion(WindowsVersion& version);
// Sets versionMask by the table of the running system's version numbering.
void ClassifyWindowsVersion(WindowsVersion& version);

// The two tables. Windows: 2000 (5.0) up to 8 / Server 2012 (6.2).
// Linux: kernels from 3.10 on, with no upper bound.
std::uint32_t WindowsReleaseMask(const OsVersionInfoEx& info);
std::uint32_t LinuxKernelMask(const OsVersionInfoEx& info);

// ModuleFileName() followed by the lock's fixed suffix.
std::wstring InstanceLockName();
// Takes the single-instance lock, held until the process ends; true when
// another process holds it. A lock the system cannot create counts as free.
bool IsAnotherInstanceRunning();
// Whether this 32-bit process runs on a 64-bit platform; false for a 64-bit build.
bool IsWow64();

// Turns file-system redirection off for its lifetime where the platform has
// it; does nothing elsewhere.
class Wow64RedirectionGuard {
 public:
  Wow64RedirectionGuard();
  ~Wow64RedirectionGuard();
  Wow64RedirectionGuard(const Wow64RedirectionGuard&) = delete;
  Wow64RedirectionGuard& operator=(const Wow64RedirectionGuard&) = delete;

 private:
  bool active_ = false;
  void* savedValue_ = nullptr;
};

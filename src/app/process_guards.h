#pragma once
// Guards a run passes before any file is touched: a supported platform
// version, one instance per executable name, no file-system redirection.
#include <cstdint>

struct OsVersionInfoEx {
  std::uint32_t dwOSVersionInfoSize = 0;
  std::uint32_t dwMajorVersion = 0;
  std::uint32_t dwMinorVersion = 0;
  std::uint32_t dwBuildNumber = 0;
  std::uint32_t dwPlatformId = 0;
  char16_t szCSDVersion[128] = {};
  std::uint16_t wServicePackMajor = 0;
  std::uint16_t wServicePackMinor = 0;
  std::uint16_t wSuiteMask = 0;
  std::uint8_t wProductType = 0;
  std::uint8_t wReserved = 0;
};

struct WindowsVersion {
  OsVersionInfoEx info;
  std::uint32_t versionMask = 0;  // 0: unsupported
};

void QueryWindowsVersion(WindowsVersion& version);
void ClassifyWindowsVersion(WindowsVersion& version);
// Takes the single-instance lock; true when another process holds it.
bool IsAnotherInstanceRunning();
bool IsWow64();

// Turns file-system redirection off for its lifetime where the platform has it.
class Wow64RedirectionGuard {
 public:
  Wow64RedirectionGuard();
  ~Wow64RedirectionGuard();
  Wow64RedirectionGuard(const Wow64RedirectionGuard&) = delete;
  Wow64RedirectionGuard& operator=(const Wow64RedirectionGuard&) = delete;
};

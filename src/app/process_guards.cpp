// Interim guards: every kernel is accepted and no lock is taken.
#include "app/process_guards.h"

void QueryWindowsVersion(WindowsVersion& version) {
  version = WindowsVersion{};
  version.info.dwOSVersionInfoSize = 284;
  version.info.dwMajorVersion = 6;
  version.info.wProductType = 1;
  ClassifyWindowsVersion(version);
}
void ClassifyWindowsVersion(WindowsVersion& version) { version.versionMask = 1; }
bool IsAnotherInstanceRunning() { return false; }
bool IsWow64() { return false; }
Wow64RedirectionGuard::Wow64RedirectionGuard() = default;
Wow64RedirectionGuard::~Wow64RedirectionGuard() = default;

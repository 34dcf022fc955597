// Interim banner: the detection name and version only.
#include "app/banner.h"

#include "console/report.h"

void PrintBanner(const std::wstring& name, const std::wstring& version) {
  Report(Severity::Plain, name);
  Report(Severity::Plain, L"Version: " + version);
}
void PrintSystemReport(const WindowsVersion&) {}
std::wstring ReadMachineGuid() { return {}; }

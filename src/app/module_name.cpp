/*
 * Derives the executable's bare file name from its full path and builds a log stamp from local
 * time and the process id.
 */
#include "app/module_name.h"

#include <cwchar>

#include "platform/path_separator.h"
#include "platform/process.h"

std::wstring ModuleFileName() {
  const std::wstring path = platform::ExecutablePath();
  const std::size_t last = path.rfind(platform::kPathSeparator);
  // A path ending in a separator gives an empty name.
  return last == std::wstring::npos ? std::wstring() : path.substr(last + 1);
}

std::wstring LogFileStamp() {
  platform::LocalTime t;
  platform::GetLocalTime(t);
  wchar_t text[96];
  std::swprintf(text, 96, L"%04d%02d%02d.%02d%02d%02d.%u", t.year, t.month, t.day, t.hour, t.minute, t.second,
                platform::ProcessId());
  return text;
}

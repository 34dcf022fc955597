#include "log/write_formatted.h"

#include <cstdarg>
#include <cwchar>

bool WriteFormatted(ILogger& logger, const wchar_t* format, ...) {
  wchar_t buffer[1000];
  va_list args;
  va_start(args, format);
  const int n = std::vswprintf(buffer, 1000, format, args);
  va_end(args);
  // Some C libraries report a cut text with its full length instead of -1.
  if (n < 1 || n >= 1000) return false;
  return logger.Write(std::wstring(buffer, static_cast<std::size_t>(n)));
}

#include "log/loggable_items.h"

#include <algorithm>
#include <cwchar>

#include "platform/process.h"

const LogDateTime logTime;

std::wstring LogDateTime::ToString() const {
  platform::LocalTime t;
  platform::GetLocalTime(t);
  wchar_t text[64];
  std::swprintf(text, 64, L"%04d.%02d.%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond);
  return text;
}

LogHex::LogHex(std::uint64_t value, int digits) {
  // The formatter leaves the array unterminated when the text does not fit,
  // and a negative count would pad with blanks on the right.
  digits = std::clamp(digits, 0, 63);
  std::swprintf(text_, 64, L"%0*llX", digits, static_cast<unsigned long long>(value));
}

// Wide strings are UTF-16 here, the system's own form for names and
// arguments, so nothing arrives as undecodable bytes. The byte forms are UTF-8.
#include <windows.h>

#include "platform/text.h"

namespace platform {

std::wstring FromNative(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, out.data(), units);
  return out;
}

std::string ToNative(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
  return out;
}

// U+DC80..U+DCFF are the low halves of real surrogate pairs in UTF-16.
bool IsEscapedByte(wchar_t, std::uint8_t&) { return false; }

}  // namespace platform

/*
 * Builds the display form one unit at a time. The control test comes first, so a control unit
 * becomes "?" even if it could also count as an escaped byte.
 */
#include "log/printable.h"

#include "platform/text.h"

std::wstring Printable(const std::wstring& text) {
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring out;
  out.reserve(text.size());
  for (const wchar_t ch : text) {
    const auto cp = static_cast<char32_t>(ch);
    std::uint8_t raw = 0;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      out += L'?';
    } else if (platform::IsEscapedByte(ch, raw)) {
      out += L"\\x";
      out += kHex[raw >> 4];
      out += kHex[raw & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

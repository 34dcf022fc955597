// Wide strings hold code points here (32-bit wchar_t); the system's bytes are
// UTF-8 by convention but may be anything, so undecodable bytes are escaped.
#include <cstdint>
#include <string>

#include "platform/text.h"

namespace platform {
namespace {

constexpr wchar_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence at `s`, or 0 when it is not one.
std::size_t ValidSequence(std::string_view s, std::size_t i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t n;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - i < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF would not survive the
  // round trip unchanged, so they are kept as raw bytes.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return n;
}

}  // namespace

std::wstring FromNative(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const std::size_t n = ValidSequence(bytes, i, cp);
    if (n == 0) {
      out += static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(bytes[i]));
      ++i;
    } else {
      out += static_cast<wchar_t>(cp);
      i += n;
    }
  }
  return out;
}

bool IsEscapedByte(wchar_t ch, std::uint8_t& byte) {
  const auto cp = static_cast<char32_t>(ch);
  if (cp < kEscapeBase + 0x80 || cp > kEscapeBase + 0xFF) return false;
  byte = static_cast<std::uint8_t>(cp - kEscapeBase);
  return true;
}

std::string ToNative(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t ch : text) {
    std::uint8_t raw = 0;
    if (IsEscapedByte(ch, raw)) {
      out += static_cast<char>(raw);
    } else {
      AppendUtf8(out, static_cast<char32_t>(ch));
    }
  }
  return out;
}

}  // namespace platform

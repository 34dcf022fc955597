#pragma once
// Conversions between the program's wide strings and the bytes the operating
// system hands us. Wide strings hold Unicode code points; on a platform with
// 32-bit wchar_t every code point is one unit.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Bytes from the system (arguments, file names) to a wide string. Valid UTF-8
// decodes normally; every byte that is not part of a valid sequence becomes the
// code point U+DC00 + byte, so that ToNative gives back exactly the same bytes.
std::wstring FromNative(std::string_view bytes);

// The inverse of FromNative: UTF-8, with U+DC80..U+DCFF turned back into the
// raw byte they stand for.
std::string ToNative(const std::wstring& text);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// The raw byte an undecodable input byte was kept as, if `ch` is such a unit.
bool IsEscapedByte(wchar_t ch, std::uint8_t& byte);

// Whether `cp` changes the direction text is shown in (the marks U+200E,
// U+200F, the embeddings and overrides U+202A..U+202E, the isolates
// U+2066..U+2069): in a name it could make the name look like another.
constexpr bool IsBidiControl(char32_t cp) {
  return cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// A to Z lowered, every other character kept: the standard library's tolower
// in the default locale.
wchar_t LowerAscii(wchar_t ch);
std::wstring LowerAscii(std::wstring text);

// One character to the ANSI code page (Windows-1252); '?' when it has no
// single-byte form there.
std::uint8_t ToAnsiByte(wchar_t ch);

// ANSI code page bytes (Windows-1252) to a wide string. Bytes that code page
// leaves undefined map to the code point of the same value, as the system's
// converter does.
std::wstring FromAnsi(std::string_view bytes);

}  // namespace platform

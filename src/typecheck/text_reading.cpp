#include "typecheck/text_reading.h"

#include <bitset>

namespace {

bool IsTextControl(std::uint32_t ch) {
  return ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\b' || ch == 0x1B;
}

std::size_t StraysAllowed(std::size_t characters) { return characters / 128; }

bool IsContinuation(std::uint8_t byte) { return byte >= 0x80 && byte <= 0xBF; }

// ASCII, or UTF-8 whose sequences may be cut at either end of the bytes.
bool IsUtf8(const std::uint8_t* bytes, std::size_t length) {
  std::size_t i = 0;
  while (i < length && i < 3 && IsContinuation(bytes[i])) ++i;
  while (i < length) {
    const std::uint8_t lead = bytes[i++];
    if (lead < 0x80) continue;
    std::size_t more = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
    } else {
      return false;
    }
    for (; more > 0 && i < length; --more) {
      if (!IsContinuation(bytes[i++])) return false;
    }
  }
  return true;
}

// What a wrong XOR key makes of ASCII text: the positions of its 16-byte
// period where the keys differ in the top bit hold only bytes from 0x80 up,
// the others only ASCII. Real text in a code page has ASCII (spaces, line
// ends) at every position, or high bytes at every position (Chinese,
// Japanese, Korean), or both.
bool HasXorShape(const std::uint8_t* bytes, std::size_t length) {
  constexpr std::size_t kPeriod = 16;
  // Fewer bytes a position leave a real one without either kind by chance.
  if (length < 32 * kPeriod) return false;
  std::bitset<kPeriod> ascii;
  std::bitset<kPeriod> high;
  for (std::size_t i = 0; i < length; ++i) (bytes[i] < 0x80 ? ascii : high).set(i % kPeriod);
  return !ascii.all() && !high.all();
}

// Any byte from 0x80 up is a letter in some code page, so text read in one
// must prove itself otherwise: no stray control, as a wrong block cipher key
// turns zero padding into one random block over and over, often one free of
// controls; and not the shape of a wrong XOR key.
bool IsEightBitText(const std::uint8_t* bytes, std::size_t length) {
  std::size_t strays = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if ((bytes[i] < 0x20 && !IsTextControl(bytes[i])) || bytes[i] == 0x7F) ++strays;
  }
  if (IsUtf8(bytes, length)) return strays <= StraysAllowed(length);
  return strays == 0 && !HasXorShape(bytes, length);
}

bool IsSeparator(std::uint32_t ch) {
  return ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t' || ch == 0xA0 || (ch >= 0x3000 && ch <= 0x3002);
}

// Characters a text file does not hold: controls, private use, noncharacters.
bool IsNonText(std::uint32_t ch) {
  return (ch < 0x20 && !IsTextControl(ch)) || (ch >= 0x7F && ch <= 0x9F) || (ch >= 0xE000 && ch <= 0xF8FF) ||
         ch == 0xFFFE || ch == 0xFFFF;
}

bool IsUtf16Text(const std::uint8_t* bytes, std::size_t length, bool bigEndian, bool needSeparators) {
  const std::size_t units = length / 2;
  const auto unit = [&](std::size_t i) -> std::uint32_t {
    const std::uint32_t first = bytes[2 * i];
    const std::uint32_t second = bytes[2 * i + 1];
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  std::size_t strays = 0;
  std::size_t separators = 0;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t ch = unit(i);
    if (ch >= 0xD800 && ch <= 0xDBFF) {
      if (i + 1 == units) break;  // the sample ends inside a pair
      const std::uint32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        ++i;
      } else {
        ++strays;
      }
      continue;
    }
    if ((ch >= 0xDC00 && ch <= 0xDFFF) || IsNonText(ch)) ++strays;
    if (IsSeparator(ch)) ++separators;
  }
  return units > 0 && strays <= StraysAllowed(units) && (!needSeparators || separators * 64 >= units);
}

}  // namespace

bool LooksLikeText(const std::uint8_t* bytes, std::size_t length) {
  // Old editors end a text file with Ctrl-Z (and some pad it with more).
  while (length > 1 && bytes[length - 1] == 0x1A) --length;
  if (length == 0) return false;
  if (IsEightBitText(bytes, length)) return true;
  if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return IsUtf16Text(bytes + 2, length - 2, false, false);
  if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return IsUtf16Text(bytes + 2, length - 2, true, false);
  return IsUtf16Text(bytes, length, false, true) || IsUtf16Text(bytes, length, true, true);
}

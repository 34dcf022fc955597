#include "typecheck/plaintext_traits.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>

namespace {

bool IsTextControl(std::uint32_t ch) { return ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f'; }

bool IsEightBitText(const std::uint8_t* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if ((bytes[i] < 0x20 && !IsTextControl(bytes[i])) || bytes[i] == 0x7F) return false;
  }
  return true;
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
  std::size_t separators = 0;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t ch = unit(i);
    if (ch >= 0xD800 && ch <= 0xDBFF) {
      if (i + 1 == units) break;  // the sample ends inside a pair
      const std::uint32_t low = unit(++i);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      continue;
    }
    if ((ch >= 0xDC00 && ch <= 0xDFFF) || IsNonText(ch)) return false;
    if (IsSeparator(ch)) ++separators;
  }
  return units > 0 && (!needSeparators || separators * 64 >= units);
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

bool HasRunOfEqualBytes(const std::uint8_t* bytes, const std::vector<bool>& decrypted) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < decrypted.size(); ++i) {
    if (!decrypted[i]) {
      run = 0;
      continue;
    }
    run = (run > 0 && bytes[i] == bytes[i - 1]) ? run + 1 : 1;
    if (run >= kPlainRunLength) return true;
  }
  return false;
}

bool HasCipherRepeats(const std::uint8_t* bytes, const std::vector<bool>& decrypted) {
  constexpr std::size_t kStretch = 16;
  for (const std::size_t step : {std::size_t{8}, std::size_t{16}}) {
    std::size_t plain = 0;  // bytes left plain in the span of both stretches
    const std::size_t span = step + kStretch;
    for (std::size_t end = 0; end < decrypted.size(); ++end) {
      if (!decrypted[end]) ++plain;
      if (end >= span && !decrypted[end - span]) --plain;
      if (end + 1 < span || plain > 0) continue;
      const std::uint8_t* first = bytes + end + 1 - span;
      if (std::memcmp(first, first + step, kStretch) != 0) continue;
      if (std::find_if(first, first + kStretch, [&](std::uint8_t b) { return b != first[0]; }) != first + kStretch) {
        return true;
      }
    }
  }
  return false;
}

bool LooksRandom(const std::uint8_t* bytes, const std::vector<bool>& decrypted) {
  constexpr std::size_t kPeriod = 16;
  std::bitset<256> seen[kPeriod];
  std::size_t count[kPeriod] = {};
  for (std::size_t i = 0; i < decrypted.size(); ++i) {
    if (!decrypted[i]) continue;
    seen[i % kPeriod].set(bytes[i]);
    ++count[i % kPeriod];
  }
  double expected = 0;
  std::size_t observed = 0;
  std::size_t total = 0;
  for (std::size_t p = 0; p < kPeriod; ++p) {
    // Distinct values among n random bytes: 256 * (1 - (255/256)^n).
    expected += 256.0 * (1.0 - std::pow(255.0 / 256.0, static_cast<double>(count[p])));
    observed += seen[p].count();
    total += count[p];
  }
  return total >= 256 && static_cast<double>(observed) >= 0.8 * expected;
}

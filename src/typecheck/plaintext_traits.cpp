/*
 * Three tests that tell a wrong key's output from real content, each run over a sample and its
 * per-byte decrypted flags. Only bytes flagged as decrypted count, and `decrypted.size()` sets how
 * far into `bytes` each test reads.
 */
#include "typecheck/plaintext_traits.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>

bool HasRunOfEqualBytes(const std::uint8_t* bytes, const std::vector<bool>& decrypted) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < decrypted.size(); ++i) {
    if (!decrypted[i]) {
      run = 0;
      continue;
    }
    // A plain byte resets `run` to 0, so the earlier byte compared here was also decrypted. For
    // example, AA AA AA with every flag set gives runs of 1, 2 and 3.
    run = (run > 0 && bytes[i] == bytes[i - 1]) ? run + 1 : 1;
    if (run >= kPlainRunLength) return true;
  }
  return false;
}

bool HasCipherRepeats(const std::uint8_t* bytes, const std::vector<bool>& decrypted) {
  constexpr std::size_t kStretch = 16;
  for (const std::size_t step : {std::size_t{8}, std::size_t{16}}) {
    // This is a sliding count over the last `span` flags, so each window is checked in constant
    // time.
    std::size_t plain = 0;  // bytes left plain in the span of both stretches
    const std::size_t span = step + kStretch;
    for (std::size_t end = 0; end < decrypted.size(); ++end) {
      if (!decrypted[end]) ++plain;
      if (end >= span && !decrypted[end - span]) --plain;
      // Compare only once the window holds `span` bytes that were all decrypted; for step 8 that
      // first happens at `end` 23.
      if (end + 1 < span || plain > 0) continue;
      const std::uint8_t* first = bytes + end + 1 - span;
      if (std::memcmp(first, first + step, kStretch) != 0) continue;
      // A stretch of one repeated byte is left out here.
      if (std::find_if(first, first + kStretch, [&](std::uint8_t b) { return b != first[0]; }) != first + kStretch) {
        return true;
      }
    }
  }
  return false;
}

bool LooksRandom(const std::uint8_t* bytes, const std::vector<bool>& decrypted) {
  constexpr std::size_t kPeriod = 16;
  // Tracks the distinct byte values seen at each position modulo 16.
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
  // With all 4096 sample bytes decrypted, each position has 256 bytes and expects about 256 × (1 −
  // 0.367) ≈ 162 distinct values, so random output needs about 130 per position.
  return total >= 256 && static_cast<double>(observed) >= 0.8 * expected;
}

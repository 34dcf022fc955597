#pragma once
// What the tests of the JPEG check share: images as bytes, encrypted or
// not, the parts that hold in them, and where their markers are.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tools/keytool/checks/jpeg/jpeg_checks.h"

namespace jpeg_test {

using Bytes = std::vector<std::uint8_t>;

inline PhaseKey RandomKey(unsigned seed) {
  std::mt19937 random(seed);
  PhaseKey key{};
  // No zero byte: every offset of the region is changed by the key.
  for (std::uint8_t& b : key) b = static_cast<std::uint8_t>(1 + random() % 255);
  return key;
}

inline Bytes Encrypted(const std::string& plain, const PhaseKey& key, const XorLayout& layout) {
  Bytes bytes(plain.begin(), plain.end());
  for (std::uint64_t p = 0; p < bytes.size(); ++p) {
    if (layout.Decrypted(p)) bytes[p] ^= key[p % 16];
  }
  return bytes;
}

inline std::size_t Holding(const Bytes& file, std::uint64_t through, const PhaseKey& key = {},
                           const XorLayout& layout = {}) {
  return JpegScanThatHolds(file, key, layout, through).holding;
}

inline Bytes Plain(const std::string& image) { return {image.begin(), image.end()}; }

// Offset of the `n`th (from 0) occurrence of a marker.
inline std::uint64_t MarkerAt(const std::string& image, std::string_view marker, int n = 0) {
  std::size_t p = image.find(marker);
  for (; n > 0 && p != std::string::npos; --n) p = image.find(marker, p + 1);
  EXPECT_NE(p, std::string::npos) << "no marker";
  return p;
}

inline std::uint64_t ScanStart(const std::string& image) {
  const std::uint64_t sos = MarkerAt(image, "\xFF\xDA");
  return sos + 2 +
         (std::uint64_t{static_cast<std::uint8_t>(image[sos + 2])} << 8 | static_cast<std::uint8_t>(image[sos + 3]));
}

}  // namespace jpeg_test

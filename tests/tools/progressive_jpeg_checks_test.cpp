// Progressive JPEG scans as the key recovery's structure check, and what
// the check remembers from one call to the next on the same file.
#include <gtest/gtest.h>

#include <random>

#include "support/jpeg_check_helpers.h"
#include "support/jpeg_image.h"

namespace {

using namespace jpeg_test;

// Progressive images: each scan is a part, whether it codes the DC or a
// band of AC, first or as a refinement.
TEST(JpegChecksTest, ProgressiveScansHoldAPartEach) {
  for (const bool color : {false, true}) {
    SCOPED_TRACE(color ? "colour" : "grey");
    const std::string image = ProgressiveJpegImage(64, 48, color, 3);
    const std::size_t scans = color ? 9 : 5;
    const PhaseKey key = RandomKey(12);
    const XorLayout layout{10, image.size() - 9, false};
    EXPECT_EQ(Holding(Plain(image), image.size()), 1 + scans);
    EXPECT_EQ(Holding(Encrypted(image, key, layout), image.size(), key, layout), 1 + scans);
  }
  // A frame said to be 400 megapixels would keep some 150 MB of coefficient
  // bits: not checked at all, rather than broken.
  std::string huge = ProgressiveJpegImage(64, 48, true, 3);
  huge.replace(MarkerAt(huge, "\xFF\xC2") + 5, 4, "\x4E\x20\x4E\x20");
  const CheckedParts parts = JpegScanThatHolds(Plain(huge), {}, {}, huge.size());
  EXPECT_EQ(parts.holding, 0U);
  EXPECT_FALSE(parts.broken);
}

// Random bytes in place of a scan's coded data break its part (the first
// breaks the segments with it), except in a refinement of the DC, which is
// one bare bit per block.
TEST(JpegChecksTest, RandomDataBreaksEveryKindOfProgressiveScan) {
  const std::string image = ProgressiveJpegImage(64, 48, true, 5);
  const int dcRefinement = 5;
  std::mt19937 random(8);
  for (int scan = 0; scan < 9; ++scan) {
    SCOPED_TRACE("scan " + std::to_string(scan));
    const std::uint64_t sos = MarkerAt(image, "\xFF\xDA", scan);
    const std::uint64_t start =
        sos + 2 + (static_cast<std::uint8_t>(image[sos + 2]) << 8 | static_cast<std::uint8_t>(image[sos + 3]));
    std::uint64_t end = start;
    while (image[end] != '\xFF' || image[end + 1] == '\0') end += image[end] == '\xFF' ? 2 : 1;
    for (int trial = 0; trial < 10; ++trial) {
      Bytes garbled = Plain(image);
      for (std::uint64_t p = start; p < end; ++p) garbled[p] = static_cast<std::uint8_t>(random() % 255);
      const std::size_t holding = scan == dcRefinement ? 10 : scan == 0 ? 0 : 1 + scan;
      EXPECT_EQ(Holding(garbled, image.size()), holding) << "trial " << trial;
    }
  }
}

// A memo lets a call start at a scan, or at a point inside one, that an
// earlier call decoded alike; what it counts must not change. Choices as the
// recovery weighs them: ends and headers of one key, and other keys.
TEST(JpegChecksTest, RememberedScanStartsCountAsDecodingAfresh) {
  for (const std::string& image : {ProgressiveJpegImage(64, 48, true, 9), JpegImage({100, 75, true, true, 8}, 9),
                                   JpegImage({160, 120, true, false, 0}, 9)}) {
    const PhaseKey key = RandomKey(14);
    const Bytes file = Encrypted(image, key, {10, image.size() - 20, false});
    JpegDecodingMemo memo;
    memo.pointSpacing = 64;
    std::mt19937 random(15);
    std::size_t resumed = 0;
    for (int call = 0; call < 300; ++call) {
      const std::uint64_t header = random() % 4 == 0 ? random() % 20 : 10;
      const std::uint64_t end = header + 4 + random() % image.size();
      const XorLayout layout{header, end, random() % 8 == 0};
      const PhaseKey tried = random() % 8 == 0 ? RandomKey(static_cast<unsigned>(call)) : key;
      const std::uint64_t through = random() % (image.size() + 100);
      const CheckedParts remembered = JpegScanThatHolds(file, tried, layout, through, memo);
      const CheckedParts afresh = JpegScanThatHolds(file, tried, layout, through);
      EXPECT_EQ(remembered.holding, afresh.holding) << "call " << call;
      EXPECT_EQ(remembered.broken, afresh.broken) << "call " << call;
      if (remembered.read < afresh.read) ++resumed;
    }
    EXPECT_FALSE(memo.points.empty());
    EXPECT_GT(resumed, 30U);
  }
}

}  // namespace

// A GIF's blocks and LZW data stand in for a checksum: decrypted with the
// right key and layout every extension and image holds; decrypted with a
// wrong one the part that holds the first wrong byte breaks, nearly always,
// and never does a wrong choice hold more parts than the right one.
#include "tools/keytool/checks/gif_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "support/gif_image.h"

namespace {

// An animation as encoders write it: looping, a comment, then two frames,
// each after its graphic control; the second long enough to fill the LZW
// table several times.
struct Animation {
  std::string bytes;
  std::vector<std::uint64_t> parts;  // where each extension and image starts
  std::uint64_t trailer = 0;
};

Animation MakeAnimation(const LzwStyle& style = {}) {
  Animation gif;
  gif.bytes = GifScreen(200, 150, 8);
  const auto add = [&gif](const std::string& block) {
    gif.parts.push_back(gif.bytes.size());
    gif.bytes += block;
  };
  add(GifLooping());
  add(GifComment("drawn for a test"));
  add(GifGraphicControl(10));
  add(GifImage({40, 30, DrawingPixels(40 * 30, 4, 1), 2}, 2, style));
  add(GifGraphicControl(10));
  add(GifImage({200, 150, DrawingPixels(200 * 150, 200, 2), 0}, 8, style));
  gif.trailer = gif.bytes.size();
  gif.bytes += kGifTrailer;
  return gif;
}

constexpr std::size_t kFirstImage = 3;
constexpr std::size_t kSecondImage = 5;

FileBytes AsFileBytes(const std::string& bytes) { return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}; }

std::size_t PlainParts(const std::string& file, std::uint64_t through) {
  return GifImagesThatHold(AsFileBytes(file), PhaseKey{}, XorLayout{}, through).holding;
}

std::string Encrypt(std::string bytes, const PhaseKey& key, const XorLayout& layout) {
  for (std::uint64_t p = 0; p < bytes.size(); ++p) {
    if (layout.Decrypted(p)) bytes[p] = static_cast<char>(bytes[p] ^ key[p % 16]);
  }
  return bytes;
}

struct WrongGifChoice {
  const char* name;
  std::size_t breaking;  // the part that holds the first wrong byte
  // Of 40 random keys and edges, how many times at least it breaks there.
  int atLeast;
  std::function<void(PhaseKey&, XorLayout&)> change;
};

TEST(GifChecksTest, RightChoiceHoldsEveryPartWhereWrongOnesBreak) {
  const Animation gif = MakeAnimation();
  // A wrong code that keeps the data valid shows only in the pixel count at
  // the image's end. The first image is decoded to its end: the header's
  // edge seldom escapes. The second is judged on its data up to 4 KiB past
  // the last end weighed: the end's edge escapes about one time in three.
  const std::vector<WrongGifChoice> wrongChoices = {
      {"header one byte early", kFirstImage, 36, [](PhaseKey&, XorLayout& l) { --l.header; }},
      {"header one byte late", kFirstImage, 36, [](PhaseKey&, XorLayout& l) { ++l.header; }},
      {"end 4 bytes early", kSecondImage, 20, [](PhaseKey&, XorLayout& l) { l.end -= 4; }},
      {"end 4 bytes late", kSecondImage, 20, [](PhaseKey&, XorLayout& l) { l.end += 4; }},
      {"key XORed with 0x20", kFirstImage, 40,
       [](PhaseKey& k, XorLayout&) {
         for (auto& byte : k) byte ^= 0x20;
       }},
      {"one key byte off", kFirstImage, 40, [](PhaseKey& k, XorLayout&) { k[7] ^= 0x5A; }},
  };
  std::mt19937 random(2024);
  std::vector<int> broke(wrongChoices.size());
  for (int round = 0; round < 40; ++round) {
    PhaseKey key;
    for (auto& byte : key) byte = static_cast<std::uint8_t>(1 + random() % 255);
    // Edges inside the image data, past descriptor, table and first sub-block length.
    const std::uint64_t firstData = gif.parts[kFirstImage] + 10 + 12 + 2;
    // Room for every key phase before the image's data ends.
    const std::uint64_t header = firstData + random() % (gif.parts[kFirstImage + 1] - 24 - firstData);
    const std::uint64_t secondData = gif.parts[kSecondImage] + 10 + 2;
    const std::uint64_t end = header + 4 * ((secondData - header) / 4 + 4 + random() % 2000);
    ASSERT_LT(end + 8, gif.trailer);
    const XorLayout right{header, end, false};
    const std::string file = Encrypt(gif.bytes, key, right);
    const std::uint64_t through = end + 4;
    ASSERT_EQ(GifImagesThatHold(AsFileBytes(file), key, right, through).holding, gif.parts.size()) << "round " << round;
    for (std::size_t c = 0; c < wrongChoices.size(); ++c) {
      PhaseKey wrongKey = key;
      XorLayout wrongLayout = right;
      wrongChoices[c].change(wrongKey, wrongLayout);
      const std::size_t holding = GifImagesThatHold(AsFileBytes(file), wrongKey, wrongLayout, through).holding;
      // The parts before the first wrong byte hold; where its part holds by
      // chance, a wrong choice still never holds more than the right one.
      EXPECT_GE(holding, wrongChoices[c].breaking) << wrongChoices[c].name << ", round " << round;
      EXPECT_LE(holding, gif.parts.size()) << wrongChoices[c].name << ", round " << round;
      broke[c] += holding == wrongChoices[c].breaking;
    }
  }
  for (std::size_t c = 0; c < wrongChoices.size(); ++c) {
    EXPECT_GE(broke[c], wrongChoices[c].atLeast) << wrongChoices[c].name;
  }
}

TEST(GifChecksTest, CountsUpToThePartThatHoldsThrough) {
  const Animation gif = MakeAnimation();
  const struct {
    const char* name;
    std::uint64_t through;
    std::size_t holding;
  } cases[] = {
      {"in the global colour table", gif.parts[0] - 1, 0},
      {"at the first extension", gif.parts[0], 1},
      {"in the comment", gif.parts[1] + 5, 2},
      {"in the first image's colour table", gif.parts[kFirstImage] + 12, 4},
      {"at the trailer", gif.trailer, 6},
      {"past the file", gif.bytes.size() + 100000, 6},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainParts(gif.bytes, c.through), c.holding) << c.name;
}

TEST(GifChecksTest, LongImageIsJudgedUpToAFixedDistancePastThrough) {
  Animation gif = MakeAnimation();
  const std::uint64_t through = gif.parts[kSecondImage] + 100;
  // The length of the 40th sub-block of data, 10 KiB on: descriptor, code
  // size, then 256 bytes a sub-block.
  const std::uint64_t length = gif.parts[kSecondImage] + 11 + 40 * 256;
  ASSERT_LT(length, gif.trailer);
  gif.bytes[length] = '';
  EXPECT_EQ(PlainParts(gif.bytes, through), 6u) << "a fault 10 KiB past through is not looked for";
  EXPECT_EQ(PlainParts(gif.bytes, length), 5u) << "it is once through reaches it";
}

TEST(GifChecksTest, EncoderVariantsHoldWhereTheyAreChecked) {
  const struct {
    const char* name;
    LzwStyle style;
    std::size_t holding;
  } cases[] = {
      {"sub-blocks of 254 bytes", {.subBlockLength = 254}, 6},
      {"clear code deferred while the table is full", {.deferredClear = true}, 6},
      {"a zero byte after the end code", {.zeroByteAfterEnd = true}, 6},
      {"no end code", {.endCode = false}, kFirstImage},
      {"every pixel a literal code", {.literalsOnly = true}, kFirstImage},
  };
  for (const auto& c : cases) {
    const Animation gif = MakeAnimation(c.style);
    EXPECT_EQ(PlainParts(gif.bytes, gif.trailer), c.holding) << c.name;
  }
}

TEST(GifChecksTest, MalformedPartsBreak) {
  const std::string screen = GifScreen(8, 8, 2);
  const GifFrame frame{8, 8, DrawingPixels(64, 4, 3), 0};
  const std::string image = GifImage(frame, 2);
  const std::string control = GifGraphicControl(5);
  const struct {
    const char* name;
    std::string blocks;
    std::size_t holding;
  } cases[] = {
      {"well formed", control + image, 2},
      {"one row more than the data holds", control + GifImage({8, 9, frame.pixels, 0}, 2), 1},
      {"one pixel more in the data", control + GifImage({8, 8, DrawingPixels(65, 4, 3), 0}, 2), 1},
      {"minimum code size 9", control + GifImage(frame, 9), 1},
      {"graphic control of 5 bytes", std::string("\x21\xF9\x05\x04\x05\x00\x00\x00\x00", 9) + image, 0},
      {"comment holding a NUL", GifComment(std::string("a\0b", 3)) + image, 0},
      {"extension of a label no encoder writes", std::string("\x21\x18\x01\x00\x00", 5) + image, 0},
      {"application named in control characters", std::string("\x21\xFF\x0BNETSC\x01PE2.0\x00", 15) + image, 0},
      {"a stray byte between parts", control + '\0' + image, 0},
      // Two pixels in 3-bit codes: clear (4), pixel 0, then 7 where 6 is the next free code.
      {"a code past the next free one", control + std::string("\x2C\0\0\0\0\x02\0\x01\0\0\x02\x02\xC4\x0B\0", 15), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlainParts(screen + c.blocks + kGifTrailer, 1 << 20), c.holding) << c.name;
  }
}

TEST(GifChecksTest, TruncatedFilesHoldOnlyTheirWholePartsAndNoiseNone) {
  const Animation gif = MakeAnimation();
  std::vector<std::uint64_t> ends(gif.parts.begin() + 1, gif.parts.end());
  ends.push_back(gif.trailer);
  for (std::uint64_t cut = 0; cut <= gif.bytes.size(); cut += cut < 2048 ? 1 : 97) {
    const std::size_t whole = static_cast<std::size_t>(std::count_if(ends.begin(), ends.end(), [&](auto e) { return e < cut; }));
    ASSERT_EQ(PlainParts(gif.bytes.substr(0, cut), cut), whole) << "cut at " << cut;
  }
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string noise(random() % 5000, '\0');
    for (char& byte : noise) byte = static_cast<char>(random());
    EXPECT_EQ(PlainParts(noise, noise.size()), 0u);
    EXPECT_EQ(PlainParts(GifScreen(16, 16, 1 + round % 8) + noise, 1 << 20), 0u) << "round " << round;
  }
}

}  // namespace

// JPEG scans as the key recovery's structure check: the right key and layout
// hold every part, wrong ones break the part their wrong bytes fall in, and
// hostile input gives nothing rather than a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string_view>

#include "support/jpeg_check_helpers.h"
#include "support/jpeg_image.h"

namespace {

using namespace jpeg_test;

struct Shape {
  const char* name;
  JpegShape shape;
  std::size_t parts;  // marker segments, then each restart interval of the first scan
};

const Shape kShapes[] = {
    {"grey, no restart markers", {64, 48, false, false, 0}, 2},
    {"grey, a restart marker after every MCU", {24, 16, false, false, 1}, 1 + 6},
    // 7 x 5 MCUs of 16 x 16 pixels; restart markers run past D7 and start over.
    {"colour in one scan, partial MCUs, restart every 3 MCUs", {100, 75, true, false, 3}, 1 + 12},
    // A scan holds the first component alone, 13 x 10 blocks, then one
    // each of the other two, 7 x 5 blocks.
    {"colour in scans of one component, restart every 8 blocks", {100, 75, true, true, 8}, 1 + 17 + 5 + 5},
};

TEST(JpegChecksTest, RightChoiceHoldsEveryPart) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.name);
    const std::string image = JpegImage(s.shape, 7);
    const PhaseKey key = RandomKey(11);
    // From inside the application segment to inside the last interval.
    const XorLayout layout{10, image.size() - 9, false};
    const Bytes file = Encrypted(image, key, layout);
    EXPECT_EQ(Holding(file, image.size(), key, layout), s.parts);
    EXPECT_EQ(Holding(file, ScanStart(image) - 1, key, layout), 1U);
    EXPECT_EQ(Holding(Plain(image), image.size()), s.parts);
  }
}

TEST(JpegChecksTest, CountsUpToThePartHoldingThrough) {
  const std::string image = JpegImage({100, 75, true, false, 3}, 3);
  const Bytes file = Plain(image);
  const std::uint64_t secondRestart = MarkerAt(image, "\xFF\xD1");
  EXPECT_EQ(Holding(file, 0), 1U);
  EXPECT_EQ(Holding(file, ScanStart(image)), 2U);
  // A restart marker belongs to the interval it ends.
  EXPECT_EQ(Holding(file, secondRestart + 1), 3U);
  EXPECT_EQ(Holding(file, secondRestart + 2), 4U);
  EXPECT_EQ(Holding(file, image.size() - 1), 13U);
  EXPECT_EQ(Holding(file, image.size() + 100), 13U);
}

// Bits as '0' and '1' (spaces for reading), the last byte filled up with 1s,
// 0xFF stuffed.
std::string Packed(std::string_view bits) {
  std::string bytes;
  int filled = 0;
  for (const char bit : bits) {
    if (bit == ' ') continue;
    if (filled++ % 8 == 0) bytes += '\0';
    bytes.back() = static_cast<char>(bytes.back() << 1 | (bit == '1'));
  }
  for (; filled % 8 != 0; ++filled) bytes.back() = static_cast<char>(bytes.back() << 1 | 1);
  std::string stuffed;
  for (const char byte : bytes) stuffed += byte == '\xFF' ? std::string("\xFF\0", 2) : std::string(1, byte);
  return stuffed;
}

std::string Repeated(std::string_view bits, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += bits;
  return all;
}

constexpr std::uint64_t kEverything = 1 << 20;

// A DC table of one code, "0", for `category`.
std::string OneCodeFor(char category) { return '\x01' + std::string(15, '\0') + category; }

// A grey image of `blocks` blocks in a row, with tables small enough to code
// by hand. DC: `dcTable`, code counts then symbols. AC: "00" end of block,
// "01" one coefficient of size 1, "10" 16 zeros, "110" 14 zeros then a
// coefficient of size 1, "1110" the symbol `acLast`; "1111" is no code.
struct HandCoded {
  const char* name;
  std::string scan;
  std::size_t holding;
  int blocks = 1;
  int restartInterval = 0;
  char acLast = '\xF1';  // 15 zeros, then a coefficient of size 1
  std::string dcTable = OneCodeFor(0);
  char step = 1;  // every quantisation step
  std::uint64_t through = kEverything;

  std::string Image() const {
    std::string image = "\xFF\xD8";
    image += JpegSegment(0xDB, std::string(1, '\0') + std::string(64, step));
    image += JpegSegment(
        0xC0, std::string("\x08\x00\x08\x00", 4) + static_cast<char>(8 * blocks) + std::string("\x01\x01\x11\x00", 4));
    image += JpegSegment(0xC4, '\0' + dcTable);
    image += JpegSegment(0xC4, std::string("\x10\x00\x03\x01\x01", 5) + std::string(12, '\0') +
                                   std::string("\x00\x01\xF0\xE1", 4) + acLast);
    if (restartInterval > 0) image += JpegSegment(0xDD, std::string{'\0', static_cast<char>(restartInterval)});
    image += JpegSegment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
    return image + scan + "\xFF\xD9";
  }
};

const HandCoded kHandCoded[] = {
    {.name = "an end of block", .scan = Packed("0 00"), .holding = 2},
    {.name = "63 coefficients and no end of block", .scan = Packed("0" + Repeated("01 1", 63)), .holding = 2},
    {.name = "a run of 14 zeros past the last coefficient",
     .scan = Packed("0" + Repeated("01 1", 60) + "110 1"),
     .holding = 0},
    {.name = "runs of 16 zeros up to the last coefficient", .scan = Packed("0 110 1 10 10 10"), .holding = 2},
    {.name = "runs of 16 zeros past the last coefficient", .scan = Packed("0 1110 1 10 10 10"), .holding = 0},
    {.name = "a code the table lacks", .scan = Packed("0 1111 000"), .holding = 0},
    {.name = "padding of 0 bits", .scan = Packed("0 00 00000"), .holding = 0},
    {.name = "a whole byte of 1s before the marker", .scan = Packed("0 00 11111 11111111"), .holding = 0},
    {.name = "restart markers in sequence",
     .scan = Packed("0 00") + "\xFF\xD0" + Packed("0 00"),
     .holding = 3,
     .blocks = 2,
     .restartInterval = 1},
    {.name = "a restart marker out of sequence",
     .scan = Packed("0 00") + "\xFF\xD1" + Packed("0 00"),
     .holding = 0,
     .blocks = 2,
     .restartInterval = 1},
    {.name = "no restart marker where one is due",
     .scan = Packed("0 00 0 00 11"),
     .holding = 0,
     .blocks = 2,
     .restartInterval = 1},
    {.name = "an AC symbol of size 11 in a table", .scan = Packed("0 00"), .holding = 0, .acLast = '\x0B'},
    {.name = "a DC category of 12 in a table",
     .scan = Packed("0 100000000000 00"),
     .holding = 0,
     .dcTable = OneCodeFor(12)},
    {.name = "three codes of one bit in a table",
     .scan = Packed("0 00"),
     .holding = 0,
     .dcTable = '\x03' + std::string(15, '\0') + std::string("\0\x01\x02", 3)},
    {.name = "fill bytes before the end of image", .scan = Packed("0 00") + "\xFF\xFF", .holding = 2},
    {.name = "a DC difference of category 11",
     .scan = Packed("0 00000000000 00"),
     .holding = 2,
     .dcTable = OneCodeFor(11)},
    // 8-bit samples give coefficients up to 1024; the check allows twice that.
    {.name = "DC values up and back within 8-bit samples",
     .scan = Packed("0 11111111111 00 0 00000000000 00"),
     .holding = 2,
     .blocks = 2,
     .dcTable = OneCodeFor(11)},
    {.name = "a DC value beyond 8-bit samples",
     .scan = Packed("0 11111111111 00 0 11111111111 00"),
     .holding = 0,
     .blocks = 2,
     .dcTable = OneCodeFor(11)},
    {.name = "an AC value within 8-bit samples",
     .scan = Packed("0 1110 100000000 00"),
     .holding = 2,
     .acLast = '\x09',
     .step = 5},
    {.name = "an AC value beyond 8-bit samples",
     .scan = Packed("0 1110 1000000000 00"),
     .holding = 0,
     .acLast = '\x0A',
     .step = 5},
    // The tables are judged by the scan they decode, also when `through` lies in them.
    {.name = "a scan that holds, judged from the tables", .scan = Packed("0 00"), .holding = 1, .through = 0},
    {.name = "a scan that breaks, judged from the tables", .scan = Packed("0 00 00000"), .holding = 0, .through = 0},
};

TEST(JpegChecksTest, HandCodedBlocks) {
  for (const HandCoded& c : kHandCoded) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Holding(Plain(c.Image()), c.through), c.holding);
  }
}

enum class Place { ScanHeader, HuffmanCounts, CodedData, AcrossRestart, AcrossEnd };

std::uint64_t Offset(const std::string& image, Place place) {
  switch (place) {
    case Place::ScanHeader:
      return MarkerAt(image, "\xFF\xDA") + 6;
    case Place::HuffmanCounts:
      return MarkerAt(image, "\xFF\xC4", 1) + 8;
    case Place::CodedData:
      return ScanStart(image) + 50;
    case Place::AcrossRestart:
      return MarkerAt(image, "\xFF\xD4") + 1;
    case Place::AcrossEnd:
      return image.size() - 1;
  }
  return 0;
}

struct WrongJpegChoice {
  const char* name;
  Place header;
  Place end;
  int headerShift;
  int endShift;
  std::uint8_t constant;  // XORed into every key byte
  int keyByte;            // changed alone; -1 for none
};

// Each wrong edge falls on bytes the check judges: the scan header, a table's
// code counts, a marker. Inside the coded data a few wrong bytes often change
// coefficient values alone, which nothing tells; there only wrong keys, which
// garble every byte, are weighed.
const WrongJpegChoice kWrongChoices[] = {
    {"header one byte early, in the scan header", Place::ScanHeader, Place::AcrossRestart, -1, 0, 0, -1},
    {"header one byte late, in the scan header", Place::ScanHeader, Place::AcrossRestart, 1, 0, 0, -1},
    {"header one byte early, in a table's code counts", Place::HuffmanCounts, Place::AcrossEnd, -1, 0, 0, -1},
    {"header one byte late, in a table's code counts", Place::HuffmanCounts, Place::AcrossEnd, 1, 0, 0, -1},
    {"end four bytes early, across a restart marker", Place::ScanHeader, Place::AcrossRestart, 0, -4, 0, -1},
    {"end four bytes late, across a restart marker", Place::ScanHeader, Place::AcrossRestart, 0, 4, 0, -1},
    {"end four bytes early, across the end of image", Place::CodedData, Place::AcrossEnd, 0, -4, 0, -1},
    {"end four bytes late, across the end of image", Place::CodedData, Place::AcrossEnd, 0, 4, 0, -1},
    {"key XORed with a constant, from inside the coded data", Place::CodedData, Place::AcrossEnd, 0, 0, 0x20, -1},
    {"one key byte off, from inside the coded data", Place::CodedData, Place::AcrossEnd, 0, 0, 0, 5},
    {"key XORed with a constant, from the scan header", Place::ScanHeader, Place::AcrossRestart, 0, 0, 0x01, -1},
};

TEST(JpegChecksTest, WrongChoicesBreak) {
  const std::string image = JpegImage({100, 75, true, false, 3}, 5);
  const PhaseKey key = RandomKey(17);
  for (const WrongJpegChoice& c : kWrongChoices) {
    SCOPED_TRACE(c.name);
    const XorLayout right{Offset(image, c.header), Offset(image, c.end), false};
    const XorLayout wrong{right.header + c.headerShift, right.end + c.endShift, false};
    PhaseKey wrongKey = key;
    for (std::uint8_t& b : wrongKey) b ^= c.constant;
    if (c.keyByte >= 0) wrongKey[c.keyByte] ^= 0x40;
    const Bytes file = Encrypted(image, key, right);
    // As the recovery weighs them: up to the highest edge that differs.
    const std::uint64_t through =
        c.endShift != 0 ? std::max(right.end, wrong.end) : std::max(right.header, wrong.header);
    const std::size_t holding = Holding(file, through, key, right);
    EXPECT_GT(holding, 0U);
    EXPECT_LT(Holding(file, through, wrongKey, wrong), holding);
  }
}

TEST(JpegChecksTest, OtherKindsAndBrokenHeadersGiveNothing) {
  const std::string image = JpegImage({64, 48, true, false, 0}, 9);
  const std::uint64_t frame = MarkerAt(image, "\xFF\xC0");
  struct Patch {
    const char* name;
    std::uint64_t offset;
    std::string bytes;
  };
  const Patch patches[] = {
      {"progressive", frame + 1, "\xC2"},
      {"lossless", frame + 1, "\xC3"},
      {"arithmetic coding", frame + 1, "\xC9"},
      {"12-bit samples", frame + 4, "\x0C"},
      {"height given after the scan", frame + 5, std::string(2, '\0')},
      {"no start of image", 1, "\xD9"},
      {"a segment length past the next marker", MarkerAt(image, "\xFF\xFE") + 3, "\x28"},
      {"an end of image before the scan", MarkerAt(image, "\xFF\xDB"), "\xFF\xD9"},
      {"a quantisation table never given", frame + 12, "\x02"},
      {"a scan of some coefficients only", MarkerAt(image, "\xFF\xDA") + 12, "\x05"},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.name);
    std::string patched = image;
    patched.replace(p.offset, p.bytes.size(), p.bytes);
    EXPECT_EQ(Holding(Plain(patched), image.size()), 0U);
  }
  for (std::size_t cut :
       {std::size_t{0}, std::size_t{3}, std::size_t{30}, static_cast<std::size_t>(ScanStart(image))}) {
    EXPECT_EQ(Holding(Plain(image.substr(0, cut)), image.size()), 0U) << "cut at " << cut;
  }
}

// The image ends only once every component is scanned; a later scan is
// judged with the tables given before it.
TEST(JpegChecksTest, ScansOfSomeComponentsAreFollowedByTheNextScan) {
  const std::string image = JpegImage({100, 75, true, true, 8}, 8);
  std::string ended = image;
  ended[MarkerAt(image, "\xFF\xDA", 1) + 1] = '\xD9';
  std::string lastTableLost = image;
  lastTableLost[MarkerAt(image, "\xFF\xDA", 2) + 6] = '\x33';
  EXPECT_EQ(Holding(Plain(image), image.size()), 28U);
  EXPECT_EQ(Holding(Plain(ended), image.size()), 17U);
  EXPECT_EQ(Holding(Plain(lastTableLost), image.size()), 23U);
}

TEST(JpegChecksTest, RandomCodedDataBreaksTheFirstPart) {
  const std::string image = JpegImage({64, 48, true, false, 0}, 13);
  std::mt19937 random(21);
  for (int trial = 0; trial < 20; ++trial) {
    Bytes file(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(ScanStart(image)));
    for (int i = 0; i < 8000; ++i) file.push_back(static_cast<std::uint8_t>(random()));
    EXPECT_EQ(Holding(file, file.size()), 0U) << "trial " << trial;
  }
}

TEST(JpegChecksTest, CutScanHoldsThePartsBeforeTheCut) {
  const std::string restarted = JpegImage({100, 75, true, false, 3}, 4);
  // Cut inside the fifth interval: the segments and four intervals hold.
  const std::string cut = restarted.substr(0, MarkerAt(restarted, "\xFF\xD3") + 5);
  EXPECT_EQ(Holding(Plain(cut), restarted.size()), 5U);

  // One long interval is judged 4 KiB past `through`: a cut beyond that is
  // not seen, a cut before it breaks the part.
  const std::string single = JpegImage({512, 512, false, false, 0}, 4);
  const std::uint64_t through = ScanStart(single) + 1000;
  ASSERT_GT(single.size(), through + 6000);
  EXPECT_EQ(Holding(Plain(single.substr(0, through + 6000)), through), 2U);
  EXPECT_EQ(Holding(Plain(single.substr(0, through + 3000)), through), 0U);
  EXPECT_EQ(Holding(Plain(single.substr(0, through + 6000)), ~std::uint64_t{0}), 0U);
}

// A wrong key garbles on past the part that holds `through`: a fault in the
// 4 KiB after `through` breaks that part too.
TEST(JpegChecksTest, AFaultSoonAfterThroughBreaksItsPart) {
  const std::string image = JpegImage({100, 75, true, false, 3}, 10);
  const std::uint64_t through = MarkerAt(image, "\xFF\xD3");  // ends the fourth interval
  Bytes garbled = Plain(image);
  for (std::uint64_t p = MarkerAt(image, "\xFF\xD4") + 2; p < MarkerAt(image, "\xFF\xD5"); ++p) garbled[p] ^= 0x5A;
  EXPECT_EQ(Holding(Plain(image), through), 5U);
  EXPECT_EQ(Holding(garbled, through), 4U);
}

TEST(JpegChecksTest, GarbledFilesNeverHoldMoreThanTheRightOne) {
  for (const std::string& image : {JpegImage({100, 75, true, false, 3}, 6), ProgressiveJpegImage(48, 32, true, 6)}) {
    const Bytes right = Plain(image);
    std::mt19937 random(33);
    for (int trial = 0; trial < 400; ++trial) {
      Bytes garbled = right;
      const int changes = 1 + static_cast<int>(random() % 8);
      for (int i = 0; i < changes; ++i) {
        garbled[random() % garbled.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
      }
      const std::uint64_t through = random() % (right.size() + 10);
      EXPECT_LE(Holding(garbled, through), Holding(right, through)) << "trial " << trial;
    }
  }
}

}  // namespace

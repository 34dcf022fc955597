/*
 * Generates a random baseline JPEG, grey or three-component colour with 2x2 luma sampling, for a
 * seed. Blocks are first coded into Huffman symbols per MCU while symbol frequencies are counted.
 * Tables are then fitted to those counts, and only then written out with the quantisation, frame,
 * restart and scan segments. Each scan's symbols go through BitWriter, which stuffs zeros after
 * 0xFF and pads with ones before restart markers and the end.
 */
#include "support/jpeg_image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "support/jpeg_coding.h"

namespace {

// One Huffman symbol and the bits that follow it.
struct Coded {
  // Indexes tables and frequency: 0 and 1 are DC and AC of table id 0, 2 and 3 those of id 1.
  int table = 0;  // 2 * table id, + 1 for AC
  std::uint8_t symbol = 0;
  int size = 0;
  std::uint32_t bits = 0;
};

struct Component {
  int id;
  int h;
  int v;
  int table;  // quantisation and Huffman tables alike
};

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

std::uint32_t RandomBits(std::mt19937& random, int count) {
  // count must be below 32; count 0 gives 0.
  return static_cast<std::uint32_t>(random()) & ((1U << count) - 1);
}

// Quantisation steps in coefficient order.
using Steps = std::array<int, 64>;

// The bits that code `value` in a category of its size.
Coded Magnitude(int table, int run, int value) {
  const int size = SizeOf(value);
  // Run in the high nibble, size in the low: -3 has size 2 and bits 0.
  return {table, static_cast<std::uint8_t>(run << 4 | size), size, ValueBits(value, size)};
}

// A block as 8-bit samples give it: the DC value moves from `dc` and stays
// within 1023 (its difference within category 11), and no AC coefficient's
// size makes it larger than 1024 at its least.
void CodeBlock(std::mt19937& random, int table, const Steps& steps, int& dc, std::vector<Coded>& out) {
  std::geometric_distribution<int> small(0.4);
  std::geometric_distribution<int> zeros(0.5);
  // DC levels stay within ±most, so a level times its step stays within 1023.
  const int most = 1023 / steps[0];
  // Mostly small moves, now and then a jump anywhere.
  const int move = random() % 8 == 0 ? static_cast<int>(random() % (2 * most + 1)) - dc - most
                                     : (random() % 2 == 0 ? 1 : -1) * small(random);
  const int next = std::clamp(dc + move, -most, most);
  out.push_back(Magnitude(2 * table, 0, next - dc));  // a DC symbol is the bare size
  dc = next;
  for (int k = 1; k < 64;) {
    int run = zeros(random);
    // End of block comes by chance or when the run would pass index 63. A block whose last
    // coefficient lands on 63 ends without one, since k reaches 64.
    if (random() % 6 == 0 || k + run > 63) {
      out.push_back({2 * table + 1, 0x00, 0, 0});
      return;
    }
    // Each full 16 zeros are sent as 0xF0.
    for (; run >= 16; run -= 16, k += 16) out.push_back({2 * table + 1, 0xF0, 0, 0});
    k += run;
    int size = std::min(1 + small(random), 10);
    while (size > 1 && ((1 << (size - 1)) - 1) * steps[k] > 1024) --size;
    // Magnitudes of a size span [2^(size-1), 2^size - 1].
    const int magnitude = (1 << (size - 1)) + static_cast<int>(RandomBits(random, size - 1));
    out.push_back(Magnitude(2 * table + 1, run, random() % 2 == 0 ? magnitude : -magnitude));
    ++k;
  }
}

}  // namespace

std::string JpegSegment(std::uint8_t marker, const std::string& data) {
  const std::size_t length = data.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)} +
         data;
}

std::string JpegImage(const JpegShape& shape, unsigned seed) {
  std::mt19937 random(seed);
  const std::vector<Component> components = shape.color
                                                ? std::vector<Component>{{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}}
                                                : std::vector<Component>{{1, 1, 1, 0}};
  // The first component has the largest sampling factors.
  const int hMax = components[0].h;
  const int vMax = components[0].v;
  std::vector<std::vector<int>> scans;
  if (shape.separateScans) {
    for (std::size_t c = 0; c < components.size(); ++c) scans.push_back({static_cast<int>(c)});
  } else {
    scans.emplace_back();
    for (std::size_t c = 0; c < components.size(); ++c) scans.back().push_back(static_cast<int>(c));
  }
  const int tableIds = shape.color ? 2 : 1;
  std::vector<Steps> steps(tableIds);
  for (Steps& table : steps) {
    for (int& step : table) step = 1 + static_cast<int>(random() % 60);
  }
  // Per scan, per MCU: its symbols.
  std::vector<std::vector<std::vector<Coded>>> coded(scans.size());
  std::array<std::array<long, 256>, 4> frequency{};
  for (std::size_t s = 0; s < scans.size(); ++s) {
    const bool alone = scans[s].size() == 1;
    const Component& first = components[scans[s][0]];
    // A scan of one component codes single blocks over its scaled size; an interleaved scan codes
    // whole MCUs. For a 100x50 colour image, luma alone gives 13x7 = 91, chroma alone 7x4 = 28,
    // and interleaved gives 7x4 = 28 MCUs of six blocks each.
    const int mcus =
        alone ? CeilDiv(CeilDiv(shape.width * first.h, hMax), 8) * CeilDiv(CeilDiv(shape.height * first.v, vMax), 8)
              : CeilDiv(shape.width, 8 * hMax) * CeilDiv(shape.height, 8 * vMax);
    std::array<int, 3> dc{};
    for (int m = 0; m < mcus; ++m) {
      // DC predictions restart at each restart interval, as a decoder resets them at each marker.
      if (shape.restartInterval > 0 && m % shape.restartInterval == 0) dc = {};
      std::vector<Coded>& mcu = coded[s].emplace_back();
      for (const int c : scans[s]) {
        const int blocks = alone ? 1 : components[c].h * components[c].v;
        for (int b = 0; b < blocks; ++b) CodeBlock(random, components[c].table, steps[components[c].table], dc[c], mcu);
      }
      for (const Coded& symbol : mcu) ++frequency[symbol.table][symbol.symbol];
    }
  }
  std::vector<HuffmanCode> tables;
  for (int t = 0; t < 2 * tableIds; ++t) tables.push_back(FitTable(frequency[t]));

  std::string image = "\xFF\xD8";
  // The length keeps the literal's zero bytes.
  image += JpegSegment(0xE0, std::string("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14));
  image += JpegSegment(0xFE, "made-up image");
  for (int t = 0; t < tableIds; ++t) {
    std::string quant(1, static_cast<char>(t));
    for (const int step : steps[t]) quant += static_cast<char>(step);
    image += JpegSegment(0xDB, quant);
  }
  std::string frame = "\x08" + BigEndian16(shape.height) + BigEndian16(shape.width);
  frame += static_cast<char>(components.size());
  for (const Component& c : components) {
    frame += {static_cast<char>(c.id), static_cast<char>(c.h << 4 | c.v), static_cast<char>(c.table)};
  }
  image += JpegSegment(0xC0, frame);
  for (int t = 0; t < 2 * tableIds; ++t) {
    // Class t%2 (0 DC, 1 AC), id t/2, matching the Coded::table numbering.
    image += JpegSegment(0xC4, HuffmanSegmentData(tables[t], t % 2, t / 2));
  }
  if (shape.restartInterval > 0) image += JpegSegment(0xDD, BigEndian16(shape.restartInterval));
  for (std::size_t s = 0; s < scans.size(); ++s) {
    std::string header(1, static_cast<char>(scans[s].size()));
    for (const int c : scans[s]) {
      // The same id goes into both the DC and the AC nibble.
      header += {static_cast<char>(components[c].id), static_cast<char>(components[c].table * 0x11)};
    }
    // Spectral range 0..63 with no approximation: one sequential scan.
    image += JpegSegment(0xDA, header + std::string("\x00\x3F\x00", 3));
    BitWriter bits(image);
    for (std::size_t m = 0; m < coded[s].size(); ++m) {
      if (shape.restartInterval > 0 && m > 0 && m % shape.restartInterval == 0) {
        bits.Pad();
        // Markers cycle RST0..RST7, and the first after `restartInterval` MCUs is RST0.
        image += {'\xFF', static_cast<char>(0xD0 + (m / shape.restartInterval - 1) % 8)};
      }
      for (const Coded& symbol : coded[s][m]) {
        const HuffmanCode& table = tables[symbol.table];
        bits.Put(table.code[symbol.symbol], table.length[symbol.symbol]);
        bits.Put(symbol.bits, symbol.size);
      }
    }
    bits.Pad();
  }
  return image + "\xFF\xD9";
}

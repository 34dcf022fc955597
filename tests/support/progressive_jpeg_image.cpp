/*
 * Builds a progressive JPEG in stages. First every block's quantised coefficients are generated.
 * Then, for each scan in a fixed plan, the coefficients become a list of Items: Huffman symbols
 * with their extra bits, or bare bits. The symbol counts of those Items fit the scan's tables, and
 * then the tables, the scan header and the bits are written out. ScanCoder keeps the end-of-band
 * run and the correction bits held back during it across the blocks of one scan. The random
 * generator is drawn from in a fixed order of calls, so its output follows from the seed.
 */
#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "support/jpeg_coding.h"
#include "support/jpeg_image.h"

namespace {

// One Huffman symbol and the bits after it, or bare bits.
struct Item {
  // True for a Huffman symbol followed by `bits`; false for bare bits written with no symbol.
  bool coded = false;
  int table = 0;  // the DC table's id for DC, 0 for AC
  std::uint8_t symbol = 0;
  std::uint32_t bits = 0;
  // How many low bits of `bits` are written, after the symbol or on their own.
  int size = 0;
};

struct Component {
  int id;
  int h;
  int v;
  int table;
  int blocksWide;
  int blocksHigh;
  std::vector<std::array<int, 64>> blocks;  // in raster order
};

using Steps = std::array<int, 64>;

// `dc` carries the previous block's DC, so each block drifts by -4 to +4 from it. Clamping to
// 1023/step keeps DC times step within ±1023.
std::array<int, 64> MadeUpBlock(std::mt19937& random, const Steps& steps, int& dc) {
  std::array<int, 64> block{};
  const int most = 1023 / steps[0];
  dc = std::clamp(dc + static_cast<int>(random() % 9) - 4, -most, most);
  block[0] = dc;
  // A third of the blocks have no AC at all: runs of ends of blocks.
  if (random() % 3 == 0) return block;
  for (int k = 1; k < 64; ++k) {
    if (random() % 100 >= (k < 10 ? 35U : 6U)) continue;
    // Coefficients are set with 35% chance below index 10 and 6% after it. Magnitudes run 1 to 3,
    // or up to 40 one time in four, and are capped at 1000/step, so a dequantised value stays
    // within about 1000.
    const int largest = std::max(1, 1000 / steps[k]);
    const int magnitude = 1 + static_cast<int>(random() % std::min(largest, random() % 4 == 0 ? 40 : 3));
    block[k] = random() % 2 == 0 ? magnitude : -magnitude;
  }
  return block;
}

class ScanCoder {
 public:
  std::vector<Item> items;

  void Coded(int table, std::uint8_t symbol, std::uint32_t bits = 0, int size = 0) {
    items.push_back({true, table, symbol, bits, size});
  }
  void Bits(std::uint32_t bits, int size) { items.push_back({false, 0, 0, bits, size}); }

  // A run of blocks that end at once, and the correction bits held back
  // while it grew.
  void FlushEndRun() {
    if (endRun_ > 0) {
      int size = 0;
      while (endRun_ >> (size + 1) != 0) ++size;
      Coded(0, static_cast<std::uint8_t>(size << 4), static_cast<std::uint32_t>(endRun_) & ((1U << size) - 1), size);
      endRun_ = 0;
    }
    // The correction bits of the blocks in the run come after the run's symbol, in block order.
    for (const int bit : heldBits_) Bits(static_cast<std::uint32_t>(bit), 1);
    heldBits_.clear();
  }

  // First pass over one block's band. Each magnitude is shifted right by `low` before the sign is
  // put back, and a coefficient that is zero after shifting lengthens the zero run. Runs longer
  // than 15 before a nonzero value go out as 0xF0 symbols of 16 zeros each.
  void AcFirst(const std::array<int, 64>& block, int first, int last, int low) {
    int run = 0;
    for (int k = first; k <= last; ++k) {
      const int magnitude = std::abs(block[k]) >> low;
      if (magnitude == 0) {
        ++run;
        continue;
      }
      // Any pending end-of-band run has to be written before this block's first symbol.
      FlushEndRun();
      for (; run > 15; run -= 16) Coded(0, 0xF0);
      const int value = block[k] < 0 ? -magnitude : magnitude;
      const int size = SizeOf(value);
      Coded(0, static_cast<std::uint8_t>(run << 4 | size), ValueBits(value, size), size);
      run = 0;
    }
    // A block whose band ends in zeros joins the shared end-of-band run instead of coding its own
    // end. At 0x7FFF blocks, the largest run one symbol holds, the run is flushed.
    if (run > 0 && ++endRun_ == 0x7FFF) FlushEndRun();
  }

  // A magnitude of 1 after the shift is newly nonzero in this pass; larger ones were nonzero
  // before and only send their next bit as a correction. lastNew is the last new one, and no 0xF0
  // symbol is sent past it.
  void AcRefinement(const std::array<int, 64>& block, int first, int last, int low) {
    std::array<int, 64> magnitude{};
    int lastNew = 0;
    for (int k = first; k <= last; ++k) {
      magnitude[k] = std::abs(block[k]) >> low;
      if (magnitude[k] == 1) lastNew = k;
    }
    int run = 0;
    std::vector<int> corrections;
    for (int k = first; k <= last; ++k) {
      if (magnitude[k] == 0) {
        ++run;
        continue;
      }
      // A 0xF0 symbol is sent only while a newly nonzero coefficient still lies ahead; the
      // corrections gathered while skipping follow it.
      while (run > 15 && k <= lastNew) {
        FlushEndRun();
        Coded(0, 0xF0);
        run -= 16;
        for (const int bit : corrections) Bits(static_cast<std::uint32_t>(bit), 1);
        corrections.clear();
      }
      // Coefficients that were already nonzero do not count in the zero run; they only add their
      // bit to the corrections.
      if (magnitude[k] > 1) {
        corrections.push_back(magnitude[k] & 1);
        continue;
      }
      FlushEndRun();
      // Symbol run<<4|1 with one sign bit, 1 for positive, then the corrections of earlier nonzero
      // coefficients passed since the last symbol.
      Coded(0, static_cast<std::uint8_t>(run << 4 | 1), block[k] < 0 ? 0 : 1, 1);
      for (const int bit : corrections) Bits(static_cast<std::uint32_t>(bit), 1);
      corrections.clear();
      run = 0;
    }
    // Leftover zeros or corrections end the band: the block joins the end-of-band run and its
    // corrections wait in heldBits_. The run is also flushed once more than 937 held bits build
    // up, which leaves room for one more block's 63.
    if (run > 0 || !corrections.empty()) {
      heldBits_.insert(heldBits_.end(), corrections.begin(), corrections.end());
      if (++endRun_ == 0x7FFF || heldBits_.size() > 1000 - 63) FlushEndRun();
    }
  }

 private:
  int endRun_ = 0;
  std::vector<int> heldBits_;
};

// components are indexes into the frame's list, first..last is the band, high/low are the bit
// positions; last 0 marks a DC scan.
struct ScanPlan {
  std::vector<int> components;
  int first;
  int last;
  int high;
  int low;
};

}  // namespace

std::string ProgressiveJpegImage(int width, int height, bool color, unsigned seed) {
  std::mt19937 random(seed);
  // Colour: component 1 at 2x2 sampling with table 0, and two components at 1x1 that share table
  // 1.
  std::vector<Component> components =
      color ? std::vector<Component>{{1, 2, 2, 0, 0, 0, {}}, {2, 1, 1, 1, 0, 0, {}}, {3, 1, 1, 1, 0, 0, {}}}
            : std::vector<Component>{{1, 1, 1, 0, 0, 0, {}}};
  const int hMax = components[0].h;
  const int vMax = components[0].v;
  const int tableIds = color ? 2 : 1;
  std::vector<Steps> steps(tableIds);
  for (Steps& table : steps) {
    // Steps run from 1 to 30 and are drawn before any block, so the block draws come after them.
    for (int& step : table) step = 1 + static_cast<int>(random() % 30);
  }
  for (Component& c : components) {
    // In colour the 1x1 components get half the blocks each way, so 64x64 gives 8x8 blocks for
    // component 1 and 4x4 for the others.
    c.blocksWide = width * c.h / hMax / 8;
    c.blocksHigh = height * c.v / vMax / 8;
    int dc = 0;
    for (int b = 0; b < c.blocksWide * c.blocksHigh; ++b) c.blocks.push_back(MadeUpBlock(random, steps[c.table], dc));
  }
  std::vector<ScanPlan> plan;
  std::vector<int> all;
  for (std::size_t c = 0; c < components.size(); ++c) all.push_back(static_cast<int>(c));
  // Component 1's first AC pass is split into bands 1-5 and 6-63; the other components take 1-63
  // in one scan.
  plan.push_back({all, 0, 0, 0, 1});
  plan.push_back({{0}, 1, 5, 0, 1});
  plan.push_back({{0}, 6, 63, 0, 1});
  for (std::size_t c = 1; c < components.size(); ++c) plan.push_back({{static_cast<int>(c)}, 1, 63, 0, 1});
  plan.push_back({all, 0, 0, 1, 0});
  for (std::size_t c = 0; c < components.size(); ++c) plan.push_back({{static_cast<int>(c)}, 1, 63, 1, 0});

  std::string image = "\xFF\xD8";
  // Length given explicitly because the payload holds NUL bytes.
  image += JpegSegment(0xE0, std::string("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14));
  for (int t = 0; t < tableIds; ++t) {
    std::string quant(1, static_cast<char>(t));
    // Entries are written in index order, one byte each, which holds since no step exceeds 30.
    for (const int step : steps[t]) quant += static_cast<char>(step);
    image += JpegSegment(0xDB, quant);
  }
  std::string frame = "\x08" + BigEndian16(height) + BigEndian16(width);
  frame += static_cast<char>(components.size());
  for (const Component& c : components) {
    frame += {static_cast<char>(c.id), static_cast<char>(c.h << 4 | c.v), static_cast<char>(c.table)};
  }
  image += JpegSegment(0xC2, frame);

  for (const ScanPlan& scan : plan) {
    ScanCoder coder;
    if (scan.last == 0) {
      // DC, interleaved: each MCU holds every component's blocks over it.
      std::array<int, 3> predicted{};
      // An MCU covers 8*hMax by 8*vMax pixels, and a component's h by v blocks in it are taken row
      // by row. For colour component 1 at MCU (1,0), with blocksWide 8, the blocks are 2, 3, 10
      // and 11.
      for (int my = 0; my < height / (8 * vMax); ++my) {
        for (int mx = 0; mx < width / (8 * hMax); ++mx) {
          for (const int index : scan.components) {
            const Component& c = components[index];
            for (int by = 0; by < c.v; ++by) {
              for (int bx = 0; bx < c.h; ++bx) {
                const int dc = c.blocks[(my * c.v + by) * c.blocksWide + mx * c.h + bx][0] >> scan.low;
                // A refinement sends the bit at position `low` of each DC raw; the first pass
                // codes the shifted DC as its difference from the same component's previous block.
                if (scan.high != 0) {
                  coder.Bits(static_cast<std::uint32_t>(dc & 1), 1);
                  continue;
                }
                const int difference = dc - predicted[index];
                predicted[index] = dc;
                const int size = SizeOf(difference);
                coder.Coded(c.table, static_cast<std::uint8_t>(size), ValueBits(difference, size), size);
              }
            }
          }
        }
      }
    } else {
      // AC scans hold one component, whose blocks are taken in raster order rather than MCU order.
      for (const auto& block : components[scan.components[0]].blocks) {
        if (scan.high == 0) {
          coder.AcFirst(block, scan.first, scan.last, scan.low);
        } else {
          coder.AcRefinement(block, scan.first, scan.last, scan.low);
        }
      }
      // The run left over at the end of the scan is written before the scan closes.
      coder.FlushEndRun();
    }
    // Counts are kept per table id: DC items count under their component's table (0 or 1), AC
    // items under 0.
    std::array<std::array<long, 256>, 2> frequency{};
    for (const Item& item : coder.items) {
      if (item.coded) ++frequency[item.table][item.symbol];
    }
    std::vector<HuffmanCode> tables;
    const bool dc = scan.last == 0;
    for (int t = 0; t < (dc ? tableIds : 1); ++t) {
      tables.push_back(FitTable(frequency[t]));
      // DC refinement scans send only bare bits, so no table segment goes out for them.
      if (!dc || scan.high == 0) image += JpegSegment(0xC4, HuffmanSegmentData(tables[t], dc ? 0 : 1, t));
    }
    std::string header(1, static_cast<char>(scan.components.size()));
    for (const int index : scan.components) {
      // DC scans name the component's DC table in the high nibble; AC scans use AC table 0 in the
      // low nibble.
      header += {static_cast<char>(components[index].id), static_cast<char>(dc ? components[index].table << 4 : 0)};
    }
    header +=
        {static_cast<char>(scan.first), static_cast<char>(scan.last), static_cast<char>(scan.high << 4 | scan.low)};
    image += JpegSegment(0xDA, header);
    BitWriter bits(image);
    for (const Item& item : coder.items) {
      // A coded item writes its code from this scan's fitted table, then its extra bits; bare
      // items write only the bits.
      if (item.coded) bits.Put(tables[item.table].code[item.symbol], tables[item.table].length[item.symbol]);
      bits.Put(item.bits, item.size);
    }
    bits.Pad();
  }
  return image + "\xFF\xD9";
}

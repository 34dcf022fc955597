/*
 * Writes GIF blocks byte by byte, including LZW-compressed image data. LzwData matches pixel
 * strings against its own table and hands codes to CodeWriter, which packs them from the least
 * significant bit on at the width a decoder would read. SubBlocks then splits the packed data into
 * length-prefixed pieces, and GifImage adds the image descriptor. LzwStyle switches how the table
 * fills, clears and ends.
 */
#include "support/gif_image.h"

#include <map>
#include <random>

namespace {

constexpr unsigned kMostCodes = 4096;
constexpr unsigned kMostCodeBits = 12;

std::string LittleEndian16(std::uint16_t value) {
  // Low byte first, as GIF stores every 16-bit field.
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string ColourTable(int colourBits) {
  // Three bytes per entry and 2^colourBits entries: colourBits 2 gives 12 bytes, filled with a
  // pattern that depends only on the index.
  std::string table(std::size_t{3} << colourBits, '\0');
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char>(i * 37 + 11);
  return table;
}

// `data` cut into sub-blocks of `length` bytes, and the 0 that ends them.
std::string SubBlocks(const std::string& data, std::size_t length) {
  std::string blocks;
  // `length` must fit a count byte. 300 bytes at 255 give blocks of 255 and 45 and then the 0;
  // empty data gives just the 0.
  for (std::size_t at = 0; at < data.size(); at += length) {
    const std::string block = data.substr(at, length);
    blocks += static_cast<char>(block.size());
    blocks += block;
  }
  return blocks + '\0';
}

// Codes packed from the least significant bit on, the last byte padded with zeros.
class CodeWriter {
 public:
  // For minCodeSize 2: clear is 4, end is 5, codes start 3 bits wide and the first new string
  // takes code 6.
  explicit CodeWriter(unsigned minCodeSize)
      : clear_(1u << minCodeSize), firstWidth_(minCodeSize + 1), width_(firstWidth_), next_(clear_ + 2) {}

  // Writes `code` in the width the decoder will read it with, and follows the
  // decoder's table as it grows: one string for each code after the first.
  void Put(unsigned code) {
    bits_ |= code << held_;
    // The code goes out in the width held before this call; bits_ never holds more than 7 leftover
    // bits plus a 12-bit code.
    for (held_ += width_; held_ >= 8; held_ -= 8, bits_ >>= 8) bytes_ += static_cast<char>(bits_ & 0xFF);
    if (code == clear_) {
      width_ = firstWidth_;
      next_ = clear_ + 2;
      // The first code after a clear adds no string to the decoder's table.
      fresh_ = true;
      return;
    }
    if (fresh_) {
      fresh_ = false;
      return;
    }
    // When the next free code reaches 2^width the decoder reads one bit more, up to 12. For
    // minCodeSize 2, width 3 becomes 4 once code 8 would be next. At 4096 the width stays put.
    if (next_ < kMostCodes && ++next_ == 1u << width_ && width_ < kMostCodeBits) ++width_;
  }

  std::string Finish() {
    if (held_ > 0) bytes_ += static_cast<char>(bits_ & 0xFF);
    return bytes_;
  }

 private:
  unsigned clear_;
  unsigned firstWidth_;
  unsigned width_;
  unsigned next_;
  bool fresh_ = true;
  std::uint32_t bits_ = 0;
  unsigned held_ = 0;
  std::string bytes_;
};

std::string LzwData(const std::vector<std::uint8_t>& pixels, int minCodeSize, const LzwStyle& style) {
  const unsigned clear = 1u << minCodeSize;
  const unsigned end = clear + 1;
  CodeWriter codes(static_cast<unsigned>(minCodeSize));
  // The stream starts with a clear code, which also sets the writer's width.
  codes.Put(clear);
  // Each string as its prefix code and next pixel; the longest that the
  // table holds is sent.
  std::map<unsigned, unsigned> table;
  unsigned next = end + 1;
  for (std::size_t i = 0; i < pixels.size();) {
    // A pixel goes out as its own code, so indices must stay below `clear`.
    unsigned prefix = pixels[i++];
    for (; !style.literalsOnly && i < pixels.size(); ++i) {
      const auto found = table.find(prefix << 8 | pixels[i]);
      if (found == table.end()) break;
      prefix = found->second;
    }
    codes.Put(prefix);
    // No string is added after the last code, and none in literal mode. The writer still widens
    // codes as a decoder's table would grow, so literal codes get wider too.
    if (style.literalsOnly || i == pixels.size()) continue;
    if (next < kMostCodes) {
      table[prefix << 8 | pixels[i]] = next++;
    } else if (!style.deferredClear) {
      codes.Put(clear);
      table.clear();
      next = end + 1;
    }
  }
  if (style.endCode) codes.Put(end);
  std::string data = codes.Finish();
  // The zero byte goes inside the data, so it lands in a sub-block, not as the terminator.
  if (style.zeroByteAfterEnd) data += '\0';
  return data;
}

}  // namespace

std::string GifScreen(std::uint16_t width, std::uint16_t height, int colourBits) {
  const auto bits = static_cast<char>(colourBits - 1);
  // Global-table flag, with colour resolution and table size both set to colourBits-1: colourBits
  // 8 gives 0xF7.
  const char flags = static_cast<char>(0x80 | bits << 4 | bits);
  return std::string("GIF89a") + LittleEndian16(width) + LittleEndian16(height) + flags + std::string(2, '\0') +
         ColourTable(colourBits);
}

std::string GifGraphicControl(std::uint16_t delay) {
  return std::string("\x21\xF9\x04\x04", 4) + LittleEndian16(delay) + std::string(2, '\0');
}

std::string GifComment(const std::string& text) { return std::string("\x21\xFE") + SubBlocks(text, 255); }

// The explicit length keeps the literal's zero bytes, where the plain char* constructor would stop
// at the first.
std::string GifLooping() { return std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19); }

std::string GifImage(const GifFrame& frame, int minCodeSize, const LzwStyle& style) {
  std::string image(1, '\x2C');
  // The frame always sits at the screen's top-left corner.
  image += LittleEndian16(0) + LittleEndian16(0) + LittleEndian16(frame.width) + LittleEndian16(frame.height);
  if (frame.localColourBits > 0) {
    image += static_cast<char>(0x80 | (frame.localColourBits - 1));
    image += ColourTable(frame.localColourBits);
  } else {
    image += '\0';
  }
  image += static_cast<char>(minCodeSize);
  return image + SubBlocks(LzwData(frame.pixels, minCodeSize, style), style.subBlockLength);
}

std::vector<std::uint8_t> DrawingPixels(std::size_t count, int colours, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> pixels(count);
  for (std::size_t i = 0; i < count; ++i) {
    // After the first pixel, three draws in four repeat the neighbour; otherwise a new index below
    // `colours` is drawn, which may equal the old one.
    const bool repeat = i > 0 && random() % 4 != 0;
    pixels[i] = repeat ? pixels[i - 1] : static_cast<std::uint8_t>(random() % static_cast<unsigned>(colours));
  }
  return pixels;
}

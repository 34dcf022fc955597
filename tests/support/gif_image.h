#pragma once
// GIF blocks written as encoders write them, one function a block, so that a
// test puts a file together, knows where each block starts, and varies what
// real encoders vary. Deterministic for a seed.
#include <cstdint>
#include <string>
#include <vector>

// How an encoder writes LZW image data.
struct LzwStyle {
  std::size_t subBlockLength = 255;
  // Codes on with a full table instead of clearing it.
  bool deferredClear = false;
  bool endCode = true;
  // One zero byte after the end code, as some encoders flush.
  bool zeroByteAfterEnd = false;
  // Every pixel its own code: a decoder takes it, no compressing encoder writes it.
  bool literalsOnly = false;
};

struct GifFrame {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  // Colour indices, row by row; as many as the test wants, not always width x height.
  std::vector<std::uint8_t> pixels;
  // Bits of an index into the frame's own colour table; 0: the global table.
  int localColourBits = 0;
};

// Signature, logical screen and a global colour table of 2^colourBits entries.
std::string GifScreen(std::uint16_t width, std::uint16_t height, int colourBits);
std::string GifGraphicControl(std::uint16_t delay);
std::string GifComment(const std::string& text);
// The application extension that makes an animation loop.
std::string GifLooping();
// Image descriptor, local colour table if any, minimum code size and data.
std::string GifImage(const GifFrame& frame, int minCodeSize, const LzwStyle& style = {});
constexpr char kGifTrailer = 0x3B;

// Indices below `colours` that often repeat their neighbour, as drawings do.
std::vector<std::uint8_t> DrawingPixels(std::size_t count, int colours, unsigned seed);

#pragma once
// Baseline JPEG images with made-up content: quantised coefficients drawn at
// random, coded with Huffman tables fitted to them as an optimising encoder
// fits them (every code but the all-ones one in use). Deterministic for a seed.
#include <cstdint>
#include <string>

struct JpegShape {
  int width = 64;
  int height = 64;
  // Three components, the first sampled twice as densely both ways; one
  // component otherwise.
  bool color = false;
  // Each component in a scan of its own rather than all in one.
  bool separateScans = false;
  // MCUs per restart interval; 0 for none.
  int restartInterval = 0;
};

// SOI, APP0, a comment, quantisation tables, frame, Huffman tables, restart
// interval, then the scans, then EOI.
std::string JpegImage(const JpegShape& shape, unsigned seed);

// A marker segment: the marker, the length, then `data`.
std::string JpegSegment(std::uint8_t marker, const std::string& data);

// A progressive JPEG of the same made-up kind, `width` and `height`
// multiples of 16: the DC of every component first at half precision, then
// per component bands of AC at half precision, then the last bit of the DC,
// then of the AC. Each scan carries Huffman tables fitted to it.
std::string ProgressiveJpegImage(int width, int height, bool color, unsigned seed);

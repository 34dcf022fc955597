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

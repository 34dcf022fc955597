#pragma once
// JPEG images carry no checksum, but the Huffman-coded data of their scans is
// constrained (see jpeg_scan_decoding.h). A wrong key garbles every byte,
// and the decoder faults within a few hundred bytes. A few wrong bytes,
// though, often pass at first: bits that give only a coefficient's value
// carry no redundancy, and the codes fall back into step within a block. They
// show mostly where the interval ends, which no longer comes after exactly
// its MCUs. Tables, frame and scan headers are judged through the decoding
// they steer; quantisation tables, application data and comments are not
// judged.
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/keytool/checks/checksum_choice.h"
#include "tools/keytool/checks/jpeg/jpeg_scan_decoding.h"
#include "tools/keytool/checks/jpeg/jpeg_segments.h"

// Where the segments before a scan start, and what decoding had built up by
// then under the key and layout that decoded the file that far.
struct JpegScanStart {
  PhaseKey key{};
  XorLayout layout;
  std::uint64_t marker = 0;
  std::uint64_t firstScan = 0;  // where the coded data of the first starts
  std::size_t part = 0;         // the scan's first
  JpegTables tables;
  NonzeroCoefficients nonzero;
};

// The tables in force for a scan, and the scan.
struct JpegScanContext {
  JpegTables tables;
  Scan scan;
  std::uint64_t firstScan = 0;  // where the coded data of the file's first starts
};

// Where decoding stood inside an interval of a scan, under the key and
// layout that decoded the file that far.
struct JpegScanPoint {
  PhaseKey key{};
  XorLayout layout;
  std::shared_ptr<const JpegScanContext> context;
  ScanInterval interval;
  std::size_t part = 0;  // the interval's
  IntervalProgress progress;
  NonzeroCoefficients nonzero;
};

// What checking one file learned: where its scans start, and points inside
// them every `pointSpacing` bytes. A later call that decrypts the bytes
// before one alike starts decoding there: the choices an edge is weighed
// among differ only past it, and a choice of an end inside a long scan
// decodes only the bytes near it.
struct JpegDecodingMemo {
  const std::uint8_t* file = nullptr;
  std::size_t size = 0;
  std::vector<JpegScanStart> scans;
  std::vector<JpegScanPoint> points;
  std::uint64_t pointSpacing = 4096;
  std::size_t bytesRemembered = 0;
};

// Parts of a baseline, extended or progressive (Huffman, 8-bit) JPEG that
// hold when the file is decrypted with `key` over `layout`: the marker
// segments up to the first scan, then each restart interval of each scan (a
// whole scan is one interval without restart markers). Segments hold only if
// the interval after them decodes with their tables. Counted up to and
// including the part that holds offset `through`, and no further than the
// first that breaks. Decoding stops 4 KiB past `through`: a part not decoded
// to its end by then counts as holding. None when the decrypted file is no
// JPEG or one of a kind not checked (lossless, arithmetic-coded, 12-bit,
// height given after the scan).
CheckedParts JpegScanThatHolds(FileBytes file, const PhaseKey& key, const XorLayout& layout, std::uint64_t through,
                               JpegDecodingMemo& memo);
CheckedParts JpegScanThatHolds(FileBytes file, const PhaseKey& key, const XorLayout& layout, std::uint64_t through);

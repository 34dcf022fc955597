#pragma once
// Finds where encryption starts and ends: the header and region end that
// make the given files most likely, each byte between them read decrypted
// and every other byte read as it is. All files share one layout, so every
// file adds its evidence; a file shorter than the end says nothing about it.
//
// The cleaner cuts a whole file's last chunk to a multiple of 4 bytes, so an
// end lies a multiple of 4 after the header, or past every file (open).
#include <cstdint>
#include <vector>

#include "tools/keytool/recovery/plain_byte_model.h"
#include "tools/keytool/recovery/xor_layout.h"

struct ScoredFile {
  FileBytes bytes;
  const NeighbourScores* scores;  // of its plain bytes
  // Further evidence for the first offsets (the file type's signature).
  std::vector<double> startGain;
  // And for offsets whose plain byte the file's structure tells, by offset.
  std::vector<std::pair<std::uint64_t, double>> knownGain;
};

struct OffsetRange {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
};

struct LayoutSearch {
  XorLayout layout;
  // Log-likelihood gained over reading every byte as it is, with the odds
  // of the region's end before any file is seen.
  double gain = 0;
  // How much less the best layout with another header, or another end,
  // gains; layouts that decrypt every byte the same do not count. Infinite
  // when there is no other.
  double headerMargin = 0;
  double endMargin = 0;
  // Headers and ends of the layouts that gain within `closeness` of the best
  // (an open end counts as the longest file's length).
  OffsetRange closeHeaders;
  OffsetRange closeEnds;
};

// `key` tells which layouts decrypt alike; `excludedHeaders[h]` rules out
// header h (a type check refused it). REQUIRES: at least one file has a
// byte, and some header up to `maxHeader` is not excluded.
LayoutSearch SearchLayout(const std::vector<ScoredFile>& files, const PhaseKey& key, std::uint64_t maxHeader,
                          const std::vector<bool>& excludedHeaders, double closeness);

// How much less each end from `from` to `to` gains than `layout`'s end, the
// header kept, by the stretches that read as text alone: their evidence
// stands wherever they are, while over compressed data a few stretches
// read as structure by chance, and odds taken under a wrong end add up.
// REQUIRES: `layout` is not open; 0 < from <= to.
std::vector<double> EndsBehind(const std::vector<ScoredFile>& files, const PhaseKey& key, const XorLayout& layout,
                               std::uint64_t from, std::uint64_t to);

#pragma once
// One candidate key carried to where the files agree with it: the layout
// that fits the key best, then each key byte that fits that layout best,
// and again, until nothing moves.
#include <array>
#include <vector>

#include "tools/keytool/recovery/layout_search.h"
#include "tools/keytool/recovery/plain_byte_model.h"
#include "tools/keytool/recovery/xor_layout.h"
#include "typecheck/file_signatures.h"

struct RefinedKey {
  PhaseKey key{};
  LayoutSearch search;
  // Per offset mod 16: how much less likely the files are under the next
  // best value of that key byte.
  std::array<double, 16> byteMargins{};
  // Log-likelihood of every file's bytes, plain or decrypted, under its
  // own byte model: how well the key explains the files as a whole.
  double likelihood = 0;
};

struct RefinementInput {
  std::vector<FileBytes> files;
  // Each file's type's signature, or null.
  std::vector<const FileSignature*> signatures;
  // Each file's plain bytes that its structure tells, by offset.
  std::vector<std::vector<KnownByte>> known;
  std::uint64_t maxHeader = 0;
  std::vector<bool> excludedHeaders;
  double closeness = 0;  // passed to SearchLayout
};

// With `keepKey`, only the layout is carried: the seed's bytes were known,
// not guessed, and the byte margins are left 0 for the checksums to settle.
RefinedKey RefineKey(const RefinementInput& input, const PhaseKey& seed, bool keepKey = false);

// The best end of the region, and how sure it is, for `layout`'s header
// alone, the files' byte models taken under `key` and `layout`.
LayoutSearch SearchEndAfterHeader(const RefinementInput& input, const PhaseKey& key, const XorLayout& layout);

// How much less likely the files' text is with each region end from `from`
// to `to` than with `layout`'s, the header kept, the files' byte models
// taken under `key` and `layout`. REQUIRES: `layout` is not open;
// 0 < from <= to.
std::vector<double> EndsBehind(const RefinementInput& input, const PhaseKey& key, const XorLayout& layout,
                               std::uint64_t from, std::uint64_t to);

// How likely the files are under the key with every byte XORed with b,
// for each b, the layout kept. Such a key reads the region as the plain
// bytes XORed with b, alike at every offset: the key bytes one by one cannot
// see it. The plain bytes next to the region can: on both sides of each
// edge of the region, the decrypted bytes should read like the plain ones.
std::array<double, 256> ShiftedKeyEvidence(const std::vector<FileBytes>& files, const PhaseKey& key,
                                           const XorLayout& layout);

// The byte value the key decrypts most often inside the layout, in stretches
// that read as structure, over all files.
std::uint8_t MostFrequentDecrypted(const std::vector<FileBytes>& files, const PhaseKey& key, const XorLayout& layout);

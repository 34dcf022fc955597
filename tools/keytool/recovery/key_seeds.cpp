/*
 * Builds the starting keys for the search from the encrypted files alone. Two sources are used:
 * 16-byte blocks repeated right after themselves, counted over all files, of which the three most
 * frequent are taken, and a per-offset-mod-16 vote over each file's first 64 KiB. The repeated
 * blocks rank first, the vote comes last, and duplicates are dropped.
 */
#include "tools/keytool/recovery/key_seeds.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr std::size_t kRepeatedPatterns = 3;
constexpr std::uint64_t kStartLength = 65536;

// 16-byte blocks at multiples of 16 that the next block repeats, with how
// often. A block of one byte value is a plain run, not the key.
std::map<PhaseKey, std::uint64_t> RepeatedBlocks(const std::vector<FileBytes>& files) {
  std::map<PhaseKey, std::uint64_t> repeats;
  for (const FileBytes file : files) {
    // The bound keeps the following block inside the file. For example, a 40-byte file checks only
    // p = 0, since 16 + 32 = 48 > 40.
    for (std::uint64_t p = 0; p + 32 <= file.size(); p += 16) {
      const std::uint8_t* block = file.data() + p;
      if (std::memcmp(block, block + 16, 16) != 0) continue;
      if (std::all_of(block, block + 16, [&](std::uint8_t b) { return b == block[0]; })) continue;
      PhaseKey pattern;
      std::copy(block, block + 16, pattern.begin());
      ++repeats[pattern];
    }
  }
  return repeats;
}

PhaseKey MostFrequentNearStart(const std::vector<FileBytes>& files) {
  std::array<std::array<std::uint64_t, 256>, 16> counts{};
  for (const FileBytes file : files) {
    for (std::uint64_t p = 0; p < std::min<std::uint64_t>(file.size(), kStartLength); ++p) ++counts[p % 16][file[p]];
  }
  PhaseKey key;
  for (std::size_t r = 0; r < 16; ++r) {
    // max_element returns the first maximum, so ties go to the lowest byte value. A residue that
    // no byte reached yields 0.
    key[r] = static_cast<std::uint8_t>(std::max_element(counts[r].begin(), counts[r].end()) - counts[r].begin());
  }
  return key;
}

}  // namespace

std::vector<PhaseKey> SeedKeys(const std::vector<FileBytes>& files) {
  const std::map<PhaseKey, std::uint64_t> repeats = RepeatedBlocks(files);
  std::vector<std::pair<std::uint64_t, PhaseKey>> ranked;
  for (const auto& [pattern, count] : repeats) ranked.emplace_back(count, pattern);
  // A stable sort keeps the map's ascending pattern order among equal counts, so ties rank by
  // pattern.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<PhaseKey> patterns;
  for (std::size_t i = 0; i < std::min(kRepeatedPatterns, ranked.size()); ++i) patterns.push_back(ranked[i].second);
  patterns.push_back(MostFrequentNearStart(files));

  std::vector<PhaseKey> seeds;
  for (const PhaseKey& pattern : patterns) {
    // Only the first copy of a key is kept. If the vote equals a repeated block, that key keeps
    // the block's earlier rank.
    if (std::find(seeds.begin(), seeds.end(), pattern) == seeds.end()) seeds.push_back(pattern);
  }
  return seeds;
}

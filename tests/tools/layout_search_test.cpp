// Finding a region's end inside text: decrypted with the wrong key bytes, or
// left encrypted, a few letters may stay letters, but no longer spell as the
// file does.
#include <gtest/gtest.h>

#include <array>

#include "support/sample_documents.h"
#include "tools/keytool/recovery/layout_search.h"

namespace {

// Around the end, each key byte turns the letter there into another letter
// the text holds about as often: by the bytes' shares the likeliest end is
// off, by what follows what it is the one used. (So few bytes seldom reach
// the margin recovery asks for; other files or checks settle it.)
TEST(LayoutSearchTest, EndInsideTextIsToldByWhatFollowsWhat) {
  const std::string text = Prose(120000, 8);
  std::vector<std::uint8_t> file(text.begin(), text.end());
  const XorLayout used{64, 64 + 4 * 20001, false};
  std::array<std::size_t, 256> seen{};
  for (const char c : text) ++seen[static_cast<std::uint8_t>(c)];
  PhaseKey key;
  for (std::size_t r = 0; r < key.size(); ++r) key[r] = static_cast<std::uint8_t>(0x41 + r);
  for (std::uint64_t p = used.end - 4; p < used.end + 4; ++p) {
    const std::uint8_t plain = file[p];
    std::size_t closest = 0;
    for (std::size_t other = 'a'; other <= 'z'; ++other) {
      const auto apart = [&](std::size_t b) {
        return seen[b] > seen[plain] ? seen[b] - seen[plain] : seen[plain] - seen[b];
      };
      if (other != plain && seen[other] > 0 && (closest == 0 || apart(other) < apart(closest))) closest = other;
    }
    ASSERT_NE(closest, 0u);
    key[p % 16] = static_cast<std::uint8_t>(plain ^ closest);
  }
  for (std::uint64_t p = used.header; p < used.end; ++p) file[p] ^= key[p % 16];

  const ByteCounts counts = CountPlainBytes(file, key, used);
  const NeighbourScores scores =
      NeighbourScoresFrom(ScoresFrom(counts, counts), counts, CountTextPairs(file, key, used));
  const std::vector<ScoredFile> files = {{file, &scores, {}, {}}};
  const LayoutSearch search = SearchLayout(files, key, 1000, {}, 10);
  EXPECT_EQ(search.layout.end, used.end);
  EXPECT_FALSE(search.layout.open);
}

}  // namespace

// Finding a region's end inside text: decrypted with the wrong key bytes, or
// left encrypted, a few letters may stay letters, but no longer spell as the
// file does.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>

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
  const NeighbourScores scores = NeighbourScoresFrom(ScoresFrom(counts, counts), counts, CountText(file, key, used));
  const std::vector<ScoredFile> files = {{file, &scores, {}, {}}};
  const LayoutSearch search = SearchLayout(files, key, 1000, {}, 10);
  EXPECT_EQ(search.layout.end, used.end);
  EXPECT_FALSE(search.layout.open);
}

struct EncryptedText {
  std::vector<std::uint8_t> file;
  XorLayout used;
  PhaseKey key;
};

LayoutSearch SearchWith(const EncryptedText& text, bool triples) {
  const ByteCounts counts = CountPlainBytes(text.file, text.key, text.used);
  TextCounts seen = CountText(text.file, text.key, text.used);
  if (!triples) std::fill(seen.triples.begin(), seen.triples.end(), 0);
  const NeighbourScores scores = NeighbourScoresFrom(ScoresFrom(counts, counts), counts, seen);
  // The header alone is known, so that the margin is the end's.
  std::vector<bool> excluded(text.used.header + 1, true);
  excluded[text.used.header] = false;
  return SearchLayout({{text.file, &scores, {}, {}}}, text.key, text.used.header, excluded, 10);
}

// Around the end, the key turns each letter into another letter: by what
// follows one letter both readings spell about as well, but only the right
// one spells the names the file holds elsewhere, by what follows two.
TEST(LayoutSearchTest, NamesTheFileRepeatsTellAnEndInsideText) {
  EncryptedText text{{}, {40, 40 + 4 * 5001, false}, {}};
  const std::string plain = FileNames(60000, 3);
  text.file.assign(plain.begin(), plain.end());
  std::mt19937 random(4);
  for (std::uint8_t& b : text.key) b = static_cast<std::uint8_t>(random() | 0x80);
  for (std::uint64_t p = text.used.end - 4; p < text.used.end + 4; ++p) {
    if (text.file[p] >= 'a' && text.file[p] <= 'z') {
      text.key[p % 16] =
          static_cast<std::uint8_t>(text.file[p] ^ ('a' + (text.file[p] - 'a' + 1 + random() % 25) % 26));
    }
  }
  for (std::uint64_t p = text.used.header; p < text.used.end; ++p) text.file[p] ^= text.key[p % 16];
  const LayoutSearch search = SearchWith(text, true);
  EXPECT_EQ(search.layout.end, text.used.end);
  EXPECT_GE(search.endMargin, 10);
  EXPECT_LT(SearchWith(text, false).endMargin, search.endMargin);
}

// An end halfway into a stretch of 32 bytes, text of many letters on both
// sides: neither reading of that stretch holds as few byte values as
// structure does, but the stretches on either side do, and the end is told
// to the byte.
TEST(LayoutSearchTest, EndHalfwayIntoAStretchIsTold) {
  const std::string plain = FileNames(40000, 5);
  const auto letters = [&](std::size_t from) {
    return std::set<char>(plain.begin() + static_cast<std::ptrdiff_t>(from),
                          plain.begin() + static_cast<std::ptrdiff_t>(from + 16))
        .size();
  };
  std::uint64_t end = 32 * 500 + 16;
  while (letters(end - 16) < 13 || letters(end) < 13) end += 32;
  EncryptedText text{{plain.begin(), plain.end()}, {40, end, false}, {}};
  // Key bytes all different, none text: the stretch holds 16 values of them.
  for (std::size_t r = 0; r < 16; ++r) text.key[r] = static_cast<std::uint8_t>(0x80 + 7 * r);
  for (std::uint64_t p = text.used.header; p < text.used.end; ++p) text.file[p] ^= text.key[p % 16];
  const LayoutSearch search = SearchWith(text, true);
  EXPECT_EQ(search.layout.end, text.used.end);
  EXPECT_GE(search.endMargin, 10);
}

// A header inside a word, where the key turns the letters around it into
// other letters: the right reading has the first decrypted letters follow
// the plain letters before them, as the file spells. Weighed after the
// wrong letters that decrypting the bytes before them makes instead, they
// told little, and a header a byte off won about one time in four.
TEST(LayoutSearchTest, HeaderInsideAWordIsToldByTheLettersBeforeIt) {
  const std::string plain = FileNames(40000, 6);
  const auto letter = [&](std::uint64_t p) { return plain[p] >= 'a' && plain[p] <= 'z'; };
  std::uint64_t header = 101;
  for (unsigned trial = 0; trial < 12; ++trial) {
    header += 29;
    while (!(letter(header - 2) && letter(header - 1) && letter(header) && letter(header + 1) && letter(header + 2))) {
      ++header;
    }
    EncryptedText text{{plain.begin(), plain.end()}, {header, plain.size(), true}, {}};
    std::mt19937 random(9 + trial);
    for (std::uint8_t& b : text.key) b = static_cast<std::uint8_t>(random() | 0x80);
    for (std::uint64_t p = header - 2; p < header + 3; ++p) {
      text.key[p % 16] =
          static_cast<std::uint8_t>(text.file[p] ^ ('a' + (text.file[p] - 'a' + 1 + random() % 25) % 26));
    }
    for (std::uint64_t p = header; p < text.file.size(); ++p) text.file[p] ^= text.key[p % 16];
    const ByteCounts counts = CountPlainBytes(text.file, text.key, text.used);
    const NeighbourScores scores =
        NeighbourScoresFrom(ScoresFrom(counts, counts), counts, CountText(text.file, text.key, text.used));
    EXPECT_EQ(SearchLayout({{text.file, &scores, {}, {}}}, text.key, 1000, {}, 10).layout.header, header);
  }
}

}  // namespace

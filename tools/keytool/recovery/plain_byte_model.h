#pragma once
// How likely each byte value is in a file's plain content. Recovery weighs a
// byte's two readings with it: left as it is, or decrypted with the key.
// Under the right key and layout both the plain header and tail and the
// decrypted region read like the same file; under a wrong one the region
// reads like noise or like the file XORed with a constant.
#include <array>
#include <cstdint>
#include <vector>

#include "tools/keytool/recovery/xor_layout.h"

struct ByteCounts {
  std::array<std::uint64_t, 256> of{};
  std::uint64_t total = 0;
  std::uint64_t repeats = 0;  // bytes equal to the byte before them

  void Add(std::uint8_t byte) {
    ++of[byte];
    ++total;
  }
  void Add(const ByteCounts& other);
};

// The byte values plain documents hold most: zero, 0xFF fill, and space in text.
inline constexpr std::uint8_t kSpace = 0x20;
inline constexpr std::array<std::uint8_t, 3> kMostFrequentPlain = {0x00, 0xFF, kSpace};

// Natural logarithms of the probability of each byte value.
using ByteScores = std::array<double, 256>;

// Before anything is known: documents, images and databases hold zero bytes
// above all, then 0xFF and spaces.
ByteScores FirstGuessScores();

// A file's own counts, smoothed toward the counts of all given files so that
// a byte a small file happens not to hold is unlikely, not impossible.
ByteScores ScoresFrom(const ByteCounts& file, const ByteCounts& all);

// The log-likelihood of the counted bytes under `scores`.
double LogLikelihood(const ByteCounts& counts, const ByteScores& scores);

// Whether the bytes of [from, to) read as structure either left as they are
// or decrypted with the key. Compressed or random bytes read as noise both
// ways; weighed by a file's byte shares, each such byte still counts a
// little by chance, and over a long stretch chance adds up to what looks
// like evidence. Judged in stretches of kStretch bytes.
inline constexpr std::uint64_t kStretch = 32;
bool ReadsAsStructure(FileBytes file, std::uint64_t from, std::uint64_t to, const PhaseKey& key);

// The file's bytes as the key and layout leave them.
ByteCounts CountPlainBytes(FileBytes file, const PhaseKey& key, const XorLayout& layout);

// Printable characters, tabs and line ends: the bytes of text. Asked of
// every byte the layout search weighs, so it stays inline.
inline constexpr std::array<bool, 256> kText = [] {
  std::array<bool, 256> text{};
  for (std::size_t b = 0x20; b < 0x7F; ++b) text[b] = true;
  text['\t'] = text['\n'] = text['\r'] = true;
  return text;
}();
inline bool IsText(std::uint8_t byte) { return kText[byte]; }
// Whether bytes are text for the most part: five in eight at least, where
// random bytes are text one in three.
inline bool MostlyText(std::uint64_t text, std::uint64_t bytes) { return 8 * text >= 5 * bytes; }

// How often each text byte follows each text byte, and each pair of text
// bytes, in the file as the key and layout leave it, in stretches that read
// as text. Pairs are indexed before * 128 + byte; the triples after a pair
// the file holds start at tripleRow[twoBefore * 128 + before] in `triples`
// (-1 for a pair it never holds), indexed by the byte after them.
struct TextCounts {
  std::vector<std::uint32_t> pairs = std::vector<std::uint32_t>(128 * 128);
  std::vector<std::int32_t> tripleRow = std::vector<std::int32_t>(128 * 128, -1);
  std::vector<std::uint32_t> triples;
};
TextCounts CountText(FileBytes file, const PhaseKey& key, const XorLayout& layout);

// How likely a byte is after the bytes before it: zero padding and 0xFF
// fill go on far more often than the byte's share alone says, so a run that
// the key would break or continue weighs more than a byte of random data.
// Text goes on as the file's text does, letter after letters: a few bytes of
// text decrypted with the wrong key bytes often remain text by their shares
// alone, but seldom spell as the file does, while the right reading spells
// words and names the file holds elsewhere. Only text after text, inside
// stretches that read as text, is followed: a stretch left encrypted
// repeats pairs of key bytes every 16 bytes, which pairs of every value
// would learn as structure of its own, and random bytes hold pairs of text
// by chance.
struct NeighbourScores {
  ByteScores alone;     // a byte unlike the one before
  ByteScores repeated;  // the same byte again
  // Text after text, indexed before * 128 + byte; empty when not counted.
  std::vector<float> textAfterText;
  // Text after two text bytes: for each pair the file holds (indexed as
  // TextCounts::pairs), the first of its 128 scores in textAfterTwo; -1
  // where the file never has those two bytes in a row.
  std::vector<std::int32_t> afterTwoRow;
  std::vector<float> textAfterTwo;

  // `inText`: whether the stretch of the byte reads as text either way.
  double Score(std::uint8_t byte, std::uint8_t before, std::uint8_t twoBefore, bool inText) const {
    if (inText && !textAfterText.empty() && IsText(byte) && IsText(before)) {
      if (IsText(twoBefore) && !afterTwoRow.empty()) {
        const std::int32_t row = afterTwoRow[twoBefore * 128u + before];
        if (row >= 0) return textAfterTwo[static_cast<std::size_t>(row) + byte];
      }
      return textAfterText[before * 128u + byte];
    }
    return byte == before ? repeated[byte] : alone[byte];
  }
};
// The file's share of repeated bytes beyond what its byte shares explain,
// and its text.
NeighbourScores NeighbourScoresFrom(const ByteScores& scores, const ByteCounts& counts, const TextCounts& text);
// Before anything is known.
NeighbourScores FirstGuessNeighbourScores();

#include "tools/keytool/recovery/plain_byte_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Weight of all files' counts in one file's scores, in bytes.
constexpr double kPooledWeight = 64.0;
// The most distinct byte values a stretch of structure holds: 32 random
// bytes hold 30 on average and 26 or fewer about once in 70; text holds
// about 18, padding and tables fewer.
constexpr std::size_t kMostValuesInStructure = 26;
// Bounds of the share of runs going on, and a first guess.
constexpr double kLeastRepeatShare = 0.001;
constexpr double kMostRepeatShare = 0.99;
constexpr double kFirstRepeatShare = 0.3;
// What each pair of text seen is discounted by, for the pairs not seen: a
// pair seen once, as a wrong reading of a few bytes is, counts no more than
// one never seen.
constexpr double kTextPairDiscount = 1.0;

}  // namespace

void ByteCounts::Add(const ByteCounts& other) {
  for (std::size_t b = 0; b < of.size(); ++b) of[b] += other.of[b];
  total += other.total;
  repeats += other.repeats;
}

ByteScores FirstGuessScores() {
  std::array<double, 256> weight;
  weight.fill(1.0);
  weight[0x00] = 80.0;
  weight[0xFF] = 16.0;
  weight[0x20] = 16.0;
  double sum = 0;
  for (const double w : weight) sum += w;
  ByteScores scores;
  for (std::size_t b = 0; b < scores.size(); ++b) scores[b] = std::log(weight[b] / sum);
  return scores;
}

ByteScores ScoresFrom(const ByteCounts& file, const ByteCounts& all) {
  ByteScores scores;
  const double allTotal = static_cast<double>(all.total) + 256.0;
  const double fileTotal = static_cast<double>(file.total) + kPooledWeight;
  for (std::size_t b = 0; b < scores.size(); ++b) {
    const double pooled = (static_cast<double>(all.of[b]) + 1.0) / allTotal;
    scores[b] = std::log((static_cast<double>(file.of[b]) + kPooledWeight * pooled) / fileTotal);
  }
  return scores;
}

double LogLikelihood(const ByteCounts& counts, const ByteScores& scores) {
  double sum = 0;
  for (std::size_t b = 0; b < scores.size(); ++b) sum += static_cast<double>(counts.of[b]) * scores[b];
  return sum;
}

bool ReadsAsStructure(FileBytes file, std::uint64_t from, std::uint64_t to, const PhaseKey& key) {
  std::array<bool, 256> plain{};
  std::array<bool, 256> decrypted{};
  std::size_t plainValues = 0;
  std::size_t decryptedValues = 0;
  for (std::uint64_t p = from; p < to; ++p) {
    plainValues += std::exchange(plain[file[p]], true) ? 0 : 1;
    decryptedValues += std::exchange(decrypted[file[p] ^ key[p % 16]], true) ? 0 : 1;
  }
  const std::size_t most = static_cast<std::size_t>((to - from) * kMostValuesInStructure / kStretch);
  return plainValues <= most || decryptedValues <= most;
}

ByteCounts CountPlainBytes(FileBytes file, const PhaseKey& key, const XorLayout& layout) {
  ByteCounts counts;
  std::uint8_t before = 0;
  for (std::uint64_t p = 0; p < file.size(); ++p) {
    const auto byte = layout.Decrypted(p) ? static_cast<std::uint8_t>(file[p] ^ key[p % 16]) : file[p];
    if (p > 0 && byte == before) ++counts.repeats;
    counts.Add(byte);
    before = byte;
  }
  return counts;
}

TextCounts CountText(FileBytes file, const PhaseKey& key, const XorLayout& layout) {
  // The stretches that read as text, each followed by a byte that is not
  // text, so that no pair or triple spans two of them.
  std::vector<std::uint8_t> text;
  std::vector<std::uint8_t> stretch;
  for (std::uint64_t from = 0; from < file.size(); from += kStretch) {
    const std::uint64_t to = std::min<std::uint64_t>(file.size(), from + kStretch);
    stretch.clear();
    std::uint64_t textBytes = 0;
    for (std::uint64_t p = from; p < to; ++p) {
      stretch.push_back(layout.Decrypted(p) ? static_cast<std::uint8_t>(file[p] ^ key[p % 16]) : file[p]);
      textBytes += IsText(stretch.back()) ? 1 : 0;
    }
    if (!MostlyText(textBytes, to - from)) continue;
    text.insert(text.end(), stretch.begin(), stretch.end());
    text.push_back(0);
  }
  TextCounts counts;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (IsText(text[i - 1]) && IsText(text[i])) ++counts.pairs[text[i - 1] * 128u + text[i]];
  }
  // A file holds a few thousand of the 16,384 pairs: rows only for those
  // keep the counts small enough to build afresh for every key weighed.
  for (std::uint32_t context = 0; context < counts.pairs.size(); ++context) {
    if (counts.pairs[context] == 0) continue;
    counts.tripleRow[context] = static_cast<std::int32_t>(counts.triples.size());
    counts.triples.resize(counts.triples.size() + 128);
  }
  for (std::size_t i = 2; i < text.size(); ++i) {
    if (!IsText(text[i - 2]) || !IsText(text[i - 1]) || !IsText(text[i])) continue;
    ++counts.triples[static_cast<std::size_t>(counts.tripleRow[text[i - 2] * 128u + text[i - 1]]) + text[i]];
  }
  return counts;
}

namespace {

// P(byte | before) = share * [byte == before] + (1 - share) * P(byte).
NeighbourScores WithRepeatShare(const ByteScores& scores, double share) {
  NeighbourScores neighbours;
  for (std::size_t b = 0; b < scores.size(); ++b) {
    neighbours.alone[b] = std::log(1.0 - share) + scores[b];
    neighbours.repeated[b] = std::log(share + (1.0 - share) * std::exp(scores[b]));
  }
  return neighbours;
}

// The share of each byte after `before` that the repeats and byte shares
// alone give.
std::array<double, 128> SharesAfter(const NeighbourScores& neighbours, std::uint8_t before) {
  std::array<double, 128> shares{};
  for (std::uint8_t b = 0; b < 128; ++b) {
    if (IsText(b)) shares[b] = std::exp(b == before ? neighbours.repeated[b] : neighbours.alone[b]);
  }
  return shares;
}

// Text after a context, as likely as `lower` makes text after it in all,
// spread over the text bytes as the file's `counts` after that context are,
// discounted toward `lower` (absolute discounting): a reading counted once
// gains nothing from itself. Never less likely than `shares` say: text the
// file seldom spells, as at its very end, is still text. Logs into `row`.
void AddDiscounted(const std::uint32_t* counts, const std::array<double, 128>& lower,
                   const std::array<double, 128>& shares, float* row) {
  double textShare = 0;
  double counted = 0;
  double seen = 0;
  for (std::uint8_t b = 0; b < 128; ++b) {
    if (!IsText(b)) continue;
    textShare += lower[b];
    counted += counts[b];
    seen += counts[b] > 0 ? 1 : 0;
  }
  for (std::uint8_t b = 0; b < 128; ++b) {
    if (!IsText(b)) continue;
    const double within =
        counted == 0
            ? lower[b] / textShare
            : (std::max(counts[b] - kTextPairDiscount, 0.0) + kTextPairDiscount * seen * lower[b] / textShare) /
                  counted;
    row[b] = static_cast<float>(std::log(std::max(textShare * within, shares[b])));
  }
}

// Text after text, discounted toward the shares.
void AddTextPairs(NeighbourScores& neighbours, const std::vector<std::uint32_t>& pairs) {
  neighbours.textAfterText.assign(128 * 128, 0.0F);
  for (std::uint8_t before = 0; before < 128; ++before) {
    if (!IsText(before)) continue;
    const std::array<double, 128> shares = SharesAfter(neighbours, before);
    AddDiscounted(&pairs[before * 128u], shares, shares, &neighbours.textAfterText[before * 128u]);
  }
}

// Text after two text bytes, discounted toward text after the second; kept
// only for the pairs the file holds.
void AddTextTriples(NeighbourScores& neighbours, const TextCounts& text) {
  neighbours.afterTwoRow.assign(128 * 128, -1);
  neighbours.textAfterTwo.clear();
  for (std::uint32_t context = 0; context < 128 * 128; ++context) {
    // Two bytes never seen in a row start no triple; a pair only at a
    // stretch's end starts none either.
    if (text.tripleRow[context] < 0) continue;
    const std::uint32_t* counts = &text.triples[static_cast<std::size_t>(text.tripleRow[context])];
    if (std::all_of(counts, counts + 128, [](std::uint32_t n) { return n == 0; })) continue;
    const std::uint8_t before = context % 128;
    std::array<double, 128> afterOne{};
    for (std::uint8_t b = 0; b < 128; ++b) {
      if (IsText(b)) afterOne[b] = std::exp(neighbours.textAfterText[before * 128u + b]);
    }
    neighbours.afterTwoRow[context] = static_cast<std::int32_t>(neighbours.textAfterTwo.size());
    neighbours.textAfterTwo.resize(neighbours.textAfterTwo.size() + 128);
    AddDiscounted(counts, afterOne, SharesAfter(neighbours, before),
                  &neighbours.textAfterTwo[neighbours.textAfterTwo.size() - 128]);
  }
}

}  // namespace

NeighbourScores NeighbourScoresFrom(const ByteScores& scores, const ByteCounts& counts, const TextCounts& text) {
  double byChance = 0;  // how often a byte repeats the one before by its share alone
  for (const double s : scores) byChance += std::exp(2 * s);
  const double observed = (static_cast<double>(counts.repeats) + 1.0) / (static_cast<double>(counts.total) + 2.0);
  const double share = std::clamp((observed - byChance) / (1.0 - byChance), kLeastRepeatShare, kMostRepeatShare);
  NeighbourScores neighbours = WithRepeatShare(scores, share);
  AddTextPairs(neighbours, text.pairs);
  AddTextTriples(neighbours, text);
  return neighbours;
}

NeighbourScores FirstGuessNeighbourScores() { return WithRepeatShare(FirstGuessScores(), kFirstRepeatShare); }

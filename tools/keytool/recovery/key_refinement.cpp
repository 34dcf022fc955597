#include "tools/keytool/recovery/key_refinement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kMaxRounds = 8;
constexpr double kSignatureByteGain = 5.5;
// How far on either side of a layout edge plain and decrypted bytes are
// compared for a shift: not far, because a file's content changes along it
// (a sector or page boundary nearby would make them differ anyway).
constexpr std::uint64_t kShiftReach = 32;

using PhaseCounts = std::array<ByteCounts, 16>;

// The encrypted bytes inside the layout that read as structure under the
// key, by offset mod 16. Noise would vote for every value alike, and one of
// them would win by chance.
PhaseCounts EncryptedByPhase(FileBytes file, const XorLayout& layout, const PhaseKey& key) {
  PhaseCounts counts;
  const std::uint64_t end = layout.open ? file.size() : std::min<std::uint64_t>(layout.end, file.size());
  for (std::uint64_t from = layout.header; from < end; from += kStretch) {
    const std::uint64_t to = std::min(end, from + kStretch);
    if (!ReadsAsStructure(file, from, to, key)) continue;
    for (std::uint64_t p = from; p < to; ++p) counts[p % 16].Add(file[p]);
  }
  return counts;
}

struct Models {
  std::vector<ByteCounts> perFile;
  ByteCounts all;
};

Models CountAll(const std::vector<FileBytes>& files, const PhaseKey& key, const XorLayout& layout) {
  Models models;
  for (const FileBytes file : files) {
    models.perFile.push_back(CountPlainBytes(file, key, layout));
    models.all.Add(models.perFile.back());
  }
  return models;
}

using PhaseVotes = std::array<std::array<double, 256>, 16>;

// How much likelier each byte value is right after itself than its share
// says, against how much likelier any other byte is after it, in the
// file's bytes that the layout leaves plain: zero padding goes on, a letter
// seldom doubles. Only plain bytes are counted: counted under the key, the
// runs it makes would vote for themselves. Smoothed toward the share, so
// that a value seen a few times gains little, and a file encrypted nearly
// whole gains nothing.
std::array<double, 256> RunGains(FileBytes file, const XorLayout& layout) {
  constexpr double kSmoothing = 16.0;
  ByteCounts plain;
  std::array<std::uint64_t, 256> repeats{};
  for (std::uint64_t p = 0; p < file.size(); ++p) {
    if (layout.Decrypted(p)) continue;
    if (p > 0 && !layout.Decrypted(p - 1) && file[p] == file[p - 1]) ++repeats[file[p]];
    plain.Add(file[p]);
  }
  std::array<double, 256> gains{};
  for (std::size_t b = 0; b < 256; ++b) {
    const double share = (static_cast<double>(plain.of[b]) + 0.5) / (static_cast<double>(plain.total) + 128.0);
    const double after =
        (static_cast<double>(repeats[b]) + kSmoothing * share) / (static_cast<double>(plain.of[b]) + kSmoothing);
    gains[b] = std::log(after / share) - std::log((1 - after) / (1 - share));
  }
  return gains;
}

// What each value of each key byte gains from the bytes beside the ones it
// decrypts: a byte that goes on as the byte before it, or that the byte
// after it goes on as, counts as often as the file's runs of that value
// do. Byte shares alone let each key byte pick the file's most frequent
// value by itself: over a zero run in a database of text the key bytes
// would split between its most frequent letters, where one run of zeros
// explains the bytes far better.
PhaseVotes RunVotes(FileBytes file, const XorLayout& layout, const PhaseKey& key,
                    const std::array<double, 256>& gains) {
  PhaseVotes votes{};
  const auto read = [&](std::uint64_t p) {
    return layout.Decrypted(p) ? static_cast<std::uint8_t>(file[p] ^ key[p % 16]) : file[p];
  };
  const std::uint64_t end = layout.open ? file.size() : std::min<std::uint64_t>(layout.end, file.size());
  for (std::uint64_t from = layout.header; from < end; from += kStretch) {
    const std::uint64_t to = std::min(end, from + kStretch);
    if (!ReadsAsStructure(file, from, to, key)) continue;
    for (std::uint64_t p = from; p < to; ++p) {
      std::array<double, 256>& phase = votes[p % 16];
      if (p > 0) {
        const std::uint8_t before = read(p - 1);
        phase[file[p] ^ before] += gains[before];
      }
      if (p + 1 < file.size()) {
        const std::uint8_t after = read(p + 1);
        phase[file[p] ^ after] += gains[after];
      }
    }
  }
  return votes;
}

// Each key byte by itself: the value under which the bytes at its offsets
// read most like the rest of their file, and go on as the bytes beside
// them do. The file's byte shares leave those bytes out, so that the
// current value does not vote for itself.
void RefineKeyBytes(const std::vector<FileBytes>& files, const XorLayout& layout, const Models& models, PhaseKey& key,
                    std::array<double, 16>& margins) {
  std::vector<PhaseCounts> encrypted;
  PhaseVotes runs{};
  for (std::size_t f = 0; f < files.size(); ++f) {
    encrypted.push_back(EncryptedByPhase(files[f], layout, key));
    const PhaseVotes votes = RunVotes(files[f], layout, key, RunGains(files[f], layout));
    for (std::size_t r = 0; r < 16; ++r) {
      for (std::size_t v = 0; v < 256; ++v) runs[r][v] += votes[r][v];
    }
  }
  const PhaseKey current = key;
  for (std::size_t r = 0; r < 16; ++r) {
    std::vector<ByteScores> scores;
    ByteCounts allOthers = models.all;
    std::vector<ByteCounts> others = models.perFile;
    for (std::size_t f = 0; f < files.size(); ++f) {
      for (std::size_t b = 0; b < 256; ++b) {
        const std::uint64_t n = encrypted[f][r].of[b];
        others[f].of[b ^ current[r]] -= n;
        allOthers.of[b ^ current[r]] -= n;
      }
      others[f].total -= encrypted[f][r].total;
      allOthers.total -= encrypted[f][r].total;
    }
    for (const ByteCounts& counts : others) scores.push_back(ScoresFrom(counts, allOthers));
    double best = -std::numeric_limits<double>::infinity();
    double second = best;
    for (std::size_t v = 0; v < 256; ++v) {
      double likelihood = runs[r][v];
      for (std::size_t f = 0; f < files.size(); ++f) {
        for (std::size_t b = 0; b < 256; ++b) {
          if (const std::uint64_t n = encrypted[f][r].of[b]; n != 0) {
            likelihood += static_cast<double>(n) * scores[f][b ^ v];
          }
        }
      }
      if (likelihood > best) {
        second = best;
        best = likelihood;
        key[r] = static_cast<std::uint8_t>(v);
      } else if (likelihood > second) {
        second = likelihood;
      }
    }
    margins[r] = best - second;
  }
}

// A signature byte read right is a sign, as a wrong key hits it once in 256.
std::vector<double> SignatureGain(FileBytes file, const FileSignature* signature, const PhaseKey& key) {
  if (signature == nullptr || file.size() < signature->Length()) return {};
  const auto fits = [&](std::size_t p, std::uint8_t byte) {
    return std::any_of(signature->patterns.begin(), signature->patterns.end(), [&](const SignaturePattern& pattern) {
      // Only the bytes a pattern checks, where it stands, say anything.
      if (!pattern.ChecksFileByte(p)) return false;
      const std::size_t i = p - pattern.offset;
      const auto mask = static_cast<std::uint8_t>(pattern.mask.empty() ? 0xFF : pattern.mask[i]);
      return (byte & mask) == (static_cast<std::uint8_t>(pattern.bytes[i]) & mask);
    });
  };
  std::vector<double> gain(signature->Length());
  for (std::size_t p = 0; p < gain.size(); ++p) {
    gain[p] = (fits(p, file[p] ^ key[p % 16]) ? kSignatureByteGain : 0) - (fits(p, file[p]) ? kSignatureByteGain : 0);
  }
  return gain;
}

// A byte the structure tells, read right, is as much a sign as a signature's.
std::vector<std::pair<std::uint64_t, double>> KnownGain(FileBytes file, const std::vector<KnownByte>& known,
                                                        const PhaseKey& key) {
  std::vector<std::pair<std::uint64_t, double>> gain;
  for (const KnownByte& byte : known) {
    if (byte.offset >= file.size()) continue;
    const std::uint8_t encrypted = file[byte.offset];
    const double decrypted = (encrypted ^ key[byte.offset % 16]) == byte.value ? kSignatureByteGain : 0;
    gain.emplace_back(byte.offset, decrypted - (encrypted == byte.value ? kSignatureByteGain : 0));
  }
  return gain;
}

std::vector<ScoredFile> Scored(const RefinementInput& input, const PhaseKey& key,
                               const std::vector<NeighbourScores>& scores) {
  std::vector<ScoredFile> scored;
  for (std::size_t f = 0; f < input.files.size(); ++f) {
    scored.push_back({input.files[f], &scores[f], SignatureGain(input.files[f], input.signatures[f], key),
                      KnownGain(input.files[f], input.known[f], key)});
  }
  return scored;
}

LayoutSearch Search(const RefinementInput& input, const PhaseKey& key, const std::vector<NeighbourScores>& scores) {
  return SearchLayout(Scored(input, key, scores), key, input.maxHeader, input.excludedHeaders, input.closeness);
}

std::vector<ByteScores> ScoresOf(const Models& models) {
  std::vector<ByteScores> scores;
  for (const ByteCounts& counts : models.perFile) scores.push_back(ScoresFrom(counts, models.all));
  return scores;
}

std::vector<NeighbourScores> NeighbourScoresOf(const std::vector<FileBytes>& files, const PhaseKey& key,
                                               const XorLayout& layout) {
  const Models models = CountAll(files, key, layout);
  std::vector<NeighbourScores> scores;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const ByteCounts& counts = models.perFile[f];
    scores.push_back(NeighbourScoresFrom(ScoresFrom(counts, models.all), counts, CountText(files[f], key, layout)));
  }
  return scores;
}

}  // namespace

RefinedKey RefineKey(const RefinementInput& input, const PhaseKey& seed, bool keepKey) {
  RefinedKey refined;
  refined.key = seed;
  refined.search = Search(input, seed, std::vector<NeighbourScores>(input.files.size(), FirstGuessNeighbourScores()));
  for (int round = 0; round < kMaxRounds; ++round) {
    const PhaseKey before = refined.key;
    if (!keepKey) {
      RefineKeyBytes(input.files, refined.search.layout, CountAll(input.files, refined.key, refined.search.layout),
                     refined.key, refined.byteMargins);
    }
    const LayoutSearch search =
        Search(input, refined.key, NeighbourScoresOf(input.files, refined.key, refined.search.layout));
    const bool settled = refined.key == before && search.layout == refined.search.layout;
    refined.search = search;
    if (settled) break;
  }
  const Models models = CountAll(input.files, refined.key, refined.search.layout);
  PhaseKey settledKey = refined.key;
  RefineKeyBytes(input.files, refined.search.layout, models, settledKey, refined.byteMargins);
  if (settledKey != refined.key || keepKey) refined.byteMargins.fill(0);  // key and layout never settled
  refined.likelihood = 0;
  const std::vector<ByteScores> scores = ScoresOf(models);
  for (std::size_t f = 0; f < scores.size(); ++f) refined.likelihood += LogLikelihood(models.perFile[f], scores[f]);
  return refined;
}

std::vector<double> EndsBehind(const RefinementInput& input, const PhaseKey& key, const XorLayout& layout,
                               std::uint64_t from, std::uint64_t to) {
  const std::vector<NeighbourScores> scores = NeighbourScoresOf(input.files, key, layout);
  return EndsBehind(Scored(input, key, scores), key, layout, from, to);
}

LayoutSearch SearchEndAfterHeader(const RefinementInput& input, const PhaseKey& key, const XorLayout& layout) {
  RefinementInput fixed = input;
  fixed.excludedHeaders.assign(input.maxHeader + 1, true);
  fixed.excludedHeaders[std::min(layout.header, input.maxHeader)] = false;
  return Search(fixed, key, NeighbourScoresOf(input.files, key, layout));
}

std::uint8_t MostFrequentDecrypted(const std::vector<FileBytes>& files, const PhaseKey& key, const XorLayout& layout) {
  std::array<std::uint64_t, 256> counts{};
  for (const FileBytes file : files) {
    const PhaseCounts encrypted = EncryptedByPhase(file, layout, key);
    for (std::size_t r = 0; r < 16; ++r) {
      for (std::size_t b = 0; b < 256; ++b) counts[b ^ key[r]] += encrypted[r].of[b];
    }
  }
  return static_cast<std::uint8_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

std::array<double, 256> ShiftedKeyEvidence(const std::vector<FileBytes>& files, const PhaseKey& key,
                                           const XorLayout& layout) {
  std::array<double, 256> evidence{};
  for (const FileBytes file : files) {
    for (const std::uint64_t edge : {layout.header, layout.open ? file.size() : layout.end}) {
      if (edge == 0 || edge >= file.size()) continue;
      const std::uint64_t from = edge - std::min(edge, kShiftReach);
      const std::uint64_t to = std::min<std::uint64_t>(file.size(), edge + kShiftReach);
      std::array<std::uint32_t, 256> plain{};
      std::array<std::uint32_t, 256> decrypted{};
      for (std::uint64_t stretch = from; stretch < to; stretch += kStretch) {
        const std::uint64_t stretchEnd = std::min(to, stretch + kStretch);
        if (!ReadsAsStructure(file, stretch, stretchEnd, key)) continue;
        for (std::uint64_t p = stretch; p < stretchEnd; ++p) {
          if (layout.Decrypted(p)) {
            ++decrypted[file[p] ^ key[p % 16]];
          } else {
            ++plain[file[p]];
          }
        }
      }
      double total = 128.0;
      for (std::size_t b = 0; b < 256; ++b) total += plain[b] + decrypted[b];
      for (std::size_t shift = 0; shift < 256; ++shift) {
        for (std::size_t b = 0; b < 256; ++b) {
          const std::uint32_t n = plain[b] + decrypted[b ^ shift];
          if (n != 0) evidence[shift] += n * std::log((n + 0.5) / total);
        }
      }
    }
  }
  return evidence;
}

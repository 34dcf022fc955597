#include "tools/keytool/recovery/layout_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// How likely a region end is before any file is seen. Region lengths span
// many scales, so they are taken as spread evenly over their logarithm:
// an end at offset E, on the grid of 4, has odds in proportion to 4 / E, and
// an end past every file the odds of all lengths beyond the longest file. A
// region that ends just before the longest file does is therefore far less
// likely than one that reaches past it, as it should be: the bytes near a
// file's end rarely tell the two apart by themselves.
double EndOdds(std::uint64_t end) { return std::log(4.0 / static_cast<double>(end)); }
double OpenEndOdds(std::uint64_t longest) {
  return std::log(std::log(4294967296.0 / static_cast<double>(std::max<std::uint64_t>(longest, 16))));
}

constexpr std::size_t kStreamBlock = std::size_t{1} << 16;

// What an offset adds to the evidence, summed over the files that reach it.
// `gain` reads the offset and the bytes before it all decrypted. At a
// layout's edge the bytes on either side are read differently: `asHeader`
// is what the reading changes when the region starts at the offset (it and
// the byte after it follow plain bytes), `asEnd` when it ends there (it and
// the byte after it are plain after decrypted ones). Without them a text
// byte at an edge was weighed after two bytes of noise either way, and
// headers a byte apart tied.
struct OffsetEvidence {
  double gain = 0;
  double asHeader = 0;
  double asEnd = 0;
};

// The evidence for each offset, offset after offset: the files may be far
// longer than is worth holding as numbers.
class EvidenceStream {
 public:
  // From offset `start` on; with `textOnly`, only stretches that read as
  // text count.
  EvidenceStream(const std::vector<ScoredFile>& files, const PhaseKey& key, std::uint64_t start = 0,
                 bool textOnly = false)
      : files_(files), key_(key), textOnly_(textOnly), from_(start - start % kStretch), next_(from_) {
    while (next_ < start) Next();
  }

  OffsetEvidence Next() {
    if (next_ == from_ + buffer_.size()) Fill();
    return buffer_[next_++ - from_];
  }

 private:
  void Fill() {
    from_ = next_;
    buffer_.assign(kStreamBlock, OffsetEvidence{});
    for (const ScoredFile& file : files_) {
      const std::uint64_t to = std::min<std::uint64_t>(file.bytes.size(), from_ + kStreamBlock);
      const auto structure = [&](std::uint64_t from) {
        return from < file.bytes.size() &&
               ReadsAsStructure(file.bytes, from, std::min<std::uint64_t>(file.bytes.size(), from + kStretch), key_);
      };
      bool previousReads = from_ >= kStretch && structure(from_ - kStretch);
      bool thisReads = structure(from_);
      for (std::uint64_t block = from_; block < to; block += kStretch) {
        const std::uint64_t end = std::min(to, block + kStretch);
        // Where the region starts or ends, a stretch reads as structure
        // only part decrypted, part as it is: neither reading of it alone
        // does, but the stretches on either side do.
        const bool nextReads = structure(block + kStretch);
        const bool weighed = thisReads || (previousReads && nextReads);
        previousReads = thisReads;
        thisReads = nextReads;
        if (!weighed) continue;
        const auto raw = [&](std::uint64_t p) { return file.bytes[p]; };
        const auto decrypted = [&](std::uint64_t p) { return static_cast<std::uint8_t>(raw(p) ^ key_[p % 16]); };
        // Text bytes in each reading before each offset of the stretch: a
        // stretch holding an edge reads as text plain before it and
        // decrypted after (or the other way round at an end), where neither
        // whole reading may.
        std::array<std::uint8_t, kStretch + 1> plainText{}, decryptedText{};
        for (std::uint64_t p = block; p < end; ++p) {
          plainText[p - block + 1] = static_cast<std::uint8_t>(plainText[p - block] + (IsText(raw(p)) ? 1 : 0));
          decryptedText[p - block + 1] =
              static_cast<std::uint8_t>(decryptedText[p - block] + (IsText(decrypted(p)) ? 1 : 0));
        }
        const std::uint64_t length = end - block;
        const bool text = MostlyText(plainText[length], length) || MostlyText(decryptedText[length], length);
        if (textOnly_ && !text) continue;
        const NeighbourScores& scores = *file.scores;
        // Each byte next to the bytes before it, all read the same way;
        // at an edge, the byte and the one after it as the edge reads them.
        for (std::uint64_t p = std::max<std::uint64_t>(block, 1); p < end; ++p) {
          const std::uint64_t i = p - block;
          const bool headerText = text || MostlyText(plainText[i] + decryptedText[length] - decryptedText[i], length);
          const bool endText = text || MostlyText(decryptedText[i] + plainText[length] - plainText[i], length);
          const std::uint8_t twoBefore = p >= 2 ? raw(p - 2) : 0;
          const std::uint8_t decryptedTwoBefore = p >= 2 ? decrypted(p - 2) : 0;
          const double asDecrypted = scores.Score(decrypted(p), decrypted(p - 1), decryptedTwoBefore, text);
          const double asPlain = scores.Score(raw(p), raw(p - 1), twoBefore, text);
          OffsetEvidence& evidence = buffer_[p - from_];
          evidence.gain += asDecrypted - asPlain;
          evidence.asHeader += scores.Score(decrypted(p), raw(p - 1), twoBefore, headerText) - asDecrypted;
          evidence.asEnd += scores.Score(raw(p), decrypted(p - 1), decryptedTwoBefore, endText) - asPlain;
          if (p + 1 < end) {  // the byte after, in the same stretch
            const double nextDecrypted = scores.Score(decrypted(p + 1), decrypted(p), decrypted(p - 1), text);
            const double nextPlain = scores.Score(raw(p + 1), raw(p), raw(p - 1), text);
            evidence.asHeader += scores.Score(decrypted(p + 1), decrypted(p), raw(p - 1), headerText) - nextDecrypted;
            evidence.asEnd += scores.Score(raw(p + 1), raw(p), decrypted(p - 1), endText) - nextPlain;
          }
        }
        if (block == 0) buffer_[0].gain += scores.alone[decrypted(0)] - scores.alone[raw(0)];
      }
      if (textOnly_) continue;
      for (std::uint64_t p = from_; p < std::min<std::uint64_t>(to, file.startGain.size()); ++p) {
        buffer_[p - from_].gain += file.startGain[p];
      }
      const auto known = std::lower_bound(file.knownGain.begin(), file.knownGain.end(),
                                          std::pair<std::uint64_t, double>{from_, -kInfinity});
      for (auto k = known; k != file.knownGain.end() && k->first < to; ++k) buffer_[k->first - from_].gain += k->second;
    }
  }

  const std::vector<ScoredFile>& files_;
  const PhaseKey& key_;
  bool textOnly_;
  std::vector<OffsetEvidence> buffer_;
  std::uint64_t from_;
  std::uint64_t next_;
};

// The lowest prefix sum seen at a header of one residue mod 4, and where.
struct Lowest {
  double value = kInfinity;
  std::uint64_t at = 0;
};

void Widen(OffsetRange& range, bool& empty, std::uint64_t offset) {
  range.low = empty ? offset : std::min(range.low, offset);
  range.high = empty ? offset : std::max(range.high, offset);
  empty = false;
}

}  // namespace

LayoutSearch SearchLayout(const std::vector<ScoredFile>& files, const PhaseKey& key, std::uint64_t maxHeader,
                          const std::vector<bool>& excludedHeaders, double closeness) {
  std::uint64_t longest = 0;
  for (const ScoredFile& file : files) longest = std::max<std::uint64_t>(longest, file.bytes.size());
  const std::uint64_t lastHeader = std::min(maxHeader, longest - 1);
  const auto allowed = [&](std::uint64_t h) { return h >= excludedHeaders.size() || !excludedHeaders[h]; };

  // First pass: the best layout. A layout gains the evidence summed over
  // [header, end), the difference of two prefix sums, each taken with its
  // edge's own evidence; each end is paired with the lowest prefix at a
  // header of its residue mod 4.
  std::vector<double> prefixAtHeader(lastHeader + 1);
  std::vector<double> prefixAtEnd(lastHeader + 1);
  std::array<Lowest, 4> lowest{};
  std::array<double, 4> highestBeyondHeaders;
  highestBeyondHeaders.fill(-kInfinity);
  LayoutSearch best;
  best.gain = -kInfinity;
  double prefix = 0;
  EvidenceStream first(files, key);
  for (std::uint64_t p = 0; p < longest; ++p) {
    const OffsetEvidence evidence = first.Next();
    const double atEnd = prefix + evidence.asEnd;
    const double atHeader = prefix - evidence.asHeader;
    const Lowest& low = lowest[p % 4];
    if (p > 0 && low.value < kInfinity && atEnd - low.value + EndOdds(p) > best.gain) {
      best.gain = atEnd - low.value + EndOdds(p);
      best.layout = {low.at, p, false};
    }
    if (p <= lastHeader) {
      prefixAtHeader[p] = atHeader;
      prefixAtEnd[p] = atEnd;
      if (allowed(p) && atHeader < lowest[p % 4].value) lowest[p % 4] = {atHeader, p};
    } else if (p > 0) {
      highestBeyondHeaders[p % 4] = std::max(highestBeyondHeaders[p % 4], atEnd + EndOdds(p));
    }
    prefix += evidence.gain;
  }
  const double total = prefix;
  Lowest overall;
  for (const Lowest& low : lowest) {
    if (low.value < overall.value || (low.value == overall.value && low.at < overall.at)) overall = low;
  }
  const double openGain = total - overall.value + OpenEndOdds(longest);
  if (openGain > best.gain) {
    best.gain = openGain;
    best.layout = {overall.at, longest, true};
  }

  // Headers: each with the best end after it.
  best.headerMargin = kInfinity;
  bool noCloseHeader = true;
  std::array<double, 4> highestAfter = highestBeyondHeaders;
  for (std::uint64_t h = lastHeader + 1; h-- > 0;) {
    if (h + 1 <= lastHeader) {
      highestAfter[(h + 1) % 4] = std::max(highestAfter[(h + 1) % 4], prefixAtEnd[h + 1] + EndOdds(h + 1));
    }
    if (!allowed(h)) continue;
    const double gain = std::max(highestAfter[h % 4], total + OpenEndOdds(longest)) - prefixAtHeader[h];
    if (gain >= best.gain - closeness) Widen(best.closeHeaders, noCloseHeader, h);
    const std::uint64_t header = best.layout.header;
    if (!KeyIsZeroOver(key, std::min(h, header), std::max(h, header))) {
      best.headerMargin = std::min(best.headerMargin, best.gain - gain);
    }
  }

  // Second pass: ends, each with the best header before it.
  best.endMargin = kInfinity;
  bool noCloseEnd = true;
  const std::uint64_t bestEnd = best.layout.end;
  const auto weigh = [&](std::uint64_t end, double gain) {
    if (gain >= best.gain - closeness) Widen(best.closeEnds, noCloseEnd, end);
    if (!KeyIsZeroOver(key, std::min(end, bestEnd), std::max(end, bestEnd))) {
      best.endMargin = std::min(best.endMargin, best.gain - gain);
    }
  };
  lowest = {};
  prefix = 0;
  EvidenceStream second(files, key);
  for (std::uint64_t p = 0; p < longest; ++p) {
    const OffsetEvidence evidence = second.Next();
    const double atHeader = prefix - evidence.asHeader;
    const Lowest& low = lowest[p % 4];
    if (p > 0 && low.value < kInfinity) weigh(p, prefix + evidence.asEnd - low.value + EndOdds(p));
    if (p <= lastHeader && allowed(p) && atHeader < lowest[p % 4].value) lowest[p % 4] = {atHeader, p};
    prefix += evidence.gain;
  }
  weigh(longest, openGain);
  return best;
}

std::vector<double> EndsBehind(const std::vector<ScoredFile>& files, const PhaseKey& key, const XorLayout& layout,
                               std::uint64_t from, std::uint64_t to) {
  const std::uint64_t low = std::min(from, layout.end);
  const std::uint64_t high = std::max(to, layout.end);
  // Gains from `low` on, up to a constant.
  std::vector<double> gain(high - low + 1);
  EvidenceStream stream(files, key, low, true);
  double prefix = 0;
  for (std::uint64_t end = low; end <= high; ++end) {
    const OffsetEvidence evidence = stream.Next();
    gain[end - low] = prefix + evidence.asEnd + EndOdds(end);
    prefix += evidence.gain;
  }
  std::vector<double> behind;
  for (std::uint64_t end = from; end <= to; ++end) behind.push_back(gain[layout.end - low] - gain[end - low]);
  return behind;
}

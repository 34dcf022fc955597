#include "tools/keytool/recovery/checksum_settling.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "tools/keytool/checks/file_checks.h"
#include "tools/keytool/recovery/plain_byte_model.h"

namespace {

// Edges next to the close ones that the checksums weigh too, and how
// many choices of an edge they weigh at most.
constexpr std::uint64_t kChecksumReach = 16;
constexpr std::uint64_t kMaxChecksumChoices = 512;
// Headers weighed reach further while few keys are: over compressed data
// the bytes' odds may leave the real header out of the close ones. Choices
// of key and header weighed at most, with few keys and with every constant.
constexpr std::uint64_t kFewKeysHeaderReach = 256;
constexpr std::uint64_t kMaxFewKeysChoices = 16384;
constexpr std::uint64_t kMaxEveryConstantChoices = 256 * kMaxChecksumChoices;
// The ends weighed by checksums reach further: the bytes' odds of an end
// are taken under the end found, and over compressed data they may leave
// the real one out of the close ones.
constexpr std::uint64_t kEndChecksumReach = 4096;
constexpr std::uint64_t kMaxEndChoices = 16384;
// Close ends alone may be twice as many: over a large image's compressed
// data the bytes leave some 70 KiB of ends alike.
constexpr std::uint64_t kMaxCloseEndChoices = 2 * kMaxEndChoices;
// Where the files are short, the ends weighed reach further still, as far
// as checking this many bytes in all allows: a byte model fitted under a
// wrong end over compressed data may hold the real one far off.
constexpr std::uint64_t kMostEndBytesChecked = std::uint64_t{1} << 30;
// Bytes that the checks of JPEG scans and GIF images may decode in all
// while one edge is weighed, at some 60 MB/s.
constexpr std::uint64_t kMostBytesDecoded = std::uint64_t{1} << 29;
// Close ends spanning at most this many bytes are weighed through every
// part of the files, when the others fail to settle them.
constexpr std::uint64_t kNearEndSpan = 64;
// Choices that hold the most parts weighed again through every part, at most.
constexpr std::size_t kMostLeadersDecoded = 64;
// Choices of both edges at once weighed at most.
constexpr std::uint64_t kMaxChecksumPairs = 32768;
// Checked parts that must hold inside the region before they vouch for the
// key.
constexpr std::size_t kVouchingParts = 2;
// No edge lies past this.
constexpr std::uint64_t kNoBound = std::numeric_limits<std::uint64_t>::max();
// The margin of a choice that checksums settled.
constexpr double kSettled = std::numeric_limits<double>::infinity();
constexpr std::array<ChecksumCount (*)(const FileSignature*), 2> kAllChecks = {StrongCheckOf, BreakingCheckOf};

// A range of close edges with `reach` more on either side, the high side no
// further than `most`.
OffsetRange Widened(const OffsetRange& close, std::uint64_t most, std::uint64_t reach = kChecksumReach) {
  return {close.low - std::min(close.low, reach), std::min(close.high + reach, most)};
}

// Whether a winning edge lies below the highest edge weighed, which is
// `highest` less up to one `step`: a winner there may only break later than
// the others because the real edge lies further on. No edge lies past
// `bound`.
bool BelowHighest(std::uint64_t edge, std::uint64_t highest, std::uint64_t step, std::uint64_t bound) {
  return edge + step <= highest || highest >= bound;
}

// The first end from `from` on that a region of whole 4-byte steps after
// `header` can have.
std::uint64_t GridEnd(std::uint64_t from, std::uint64_t header) { return from + (header + 4 - from % 4) % 4; }

// Ends from `low` to `high` of a region after `header`. A header next to
// key bytes 0 decrypts as the headers a step or more away do, but each puts
// the ends on its own grid of 4-byte steps. An end at the longest file's end
// decrypts as the open region does, which says what the files tell: the
// region may go on.
std::vector<XorChoice> EndChoices(const PhaseKey& key, std::uint64_t header, std::uint64_t low, std::uint64_t high,
                                  std::uint64_t longest) {
  std::vector<XorChoice> choices;
  for (std::uint64_t alike = header - std::min<std::uint64_t>(header, 3); alike <= header + 3; ++alike) {
    if (!KeyIsZeroOver(key, std::min(alike, header), std::max(alike, header))) continue;
    for (std::uint64_t end = GridEnd(std::max(low, alike + 4), alike); end <= high && end < longest; end += 4) {
      choices.push_back({key, {alike, end, false}});
    }
  }
  if (high >= longest) choices.push_back({key, {header, longest, true}});
  return choices;
}

}  // namespace

ChecksumSettling::ChecksumSettling(const std::vector<EncryptedFile>& files, const RefinementInput& input,
                                   std::uint64_t longest, double requiredMargin)
    : files_(files), input_(input), longest_(longest), requiredMargin_(requiredMargin) {
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (const ChecksumCount count = StrongCheckOf(SignatureOf(files[f]))) checked_.push_back({input.files[f], count});
    if (const ChecksumCount count = BreakingCheckOf(SignatureOf(files[f]))) decoded_.push_back({input.files[f], count});
  }
}

std::optional<Settlement> ChecksumSettling::SettleStart(const PhaseKey& key, const LayoutSearch& search,
                                                        bool everyConstant) const {
  std::vector<PhaseKey> keys = {key};
  const auto add = [&](const PhaseKey& other) {
    if (std::find(keys.begin(), keys.end(), other) == keys.end()) keys.push_back(other);
  };
  const std::uint8_t mode = MostFrequentDecrypted(input_.files, key, search.layout);
  for (const std::uint8_t plain : kMostFrequentPlain) add(Shifted(key, mode ^ plain));
  for (const std::uint8_t flip : {kSpace, std::uint8_t{0xFF}}) {
    for (std::size_t parity = 0; parity < 2; ++parity) {
      PhaseKey alternate = key;
      for (std::size_t r = parity; r < 16; r += 2) alternate[r] ^= flip;
      add(alternate);
    }
  }
  if (std::optional<Settlement> settled = SettleStartAmong(keys, search, kFewKeysHeaderReach, kMaxFewKeysChoices)) {
    return settled;
  }
  if (!everyConstant) return std::nullopt;
  keys.clear();
  for (std::size_t shift = 0; shift < 256; ++shift) keys.push_back(Shifted(key, shift));
  return SettleStartAmong(keys, search, kChecksumReach, kMaxEveryConstantChoices);
}

// The headers weighed: the close ones and `reach` more on either side, or
// the header alone when the bytes settled it.
OffsetRange ChecksumSettling::HeadersWeighed(const LayoutSearch& search, std::uint64_t reach) const {
  if (search.headerMargin >= requiredMargin_) return {search.layout.header, search.layout.header};
  const OffsetRange headers = Widened(search.closeHeaders, input_.maxHeader, reach);
  return {headers.low, search.layout.open ? headers.high : std::min(headers.high, search.layout.end - 1)};
}

std::optional<Settlement> ChecksumSettling::SettleStartAmong(const std::vector<PhaseKey>& keys,
                                                             const LayoutSearch& search, std::uint64_t reach,
                                                             std::uint64_t mostChoices) const {
  const OffsetRange headers = HeadersWeighed(search, reach);
  if (headers.high < headers.low || keys.size() * (headers.high - headers.low + 1) > mostChoices) return std::nullopt;
  // A header the bytes settled is weighed alone, and proves itself.
  const auto headerProves = [&](std::uint64_t header, const OffsetRange& weighed) {
    return weighed.low == weighed.high || BelowHighest(header, weighed.high, 1, input_.maxHeader);
  };
  // Weighed with the region open, up to the chunk that holds the last
  // header weighed: the end is looked for again after the header.
  const XorLayout& layout = search.layout;
  std::vector<XorChoice> choices;
  for (const PhaseKey& key : keys) {
    for (std::uint64_t header = headers.low; header <= headers.high; ++header) {
      choices.push_back({key, {header, longest_, true}});
    }
  }
  if (const std::optional<XorChoice> choice =
          ChecksumWinner(Weighing(choices, headers.high), choices, headers.high, longest_);
      choice && headerProves(choice->layout.header, headers)) {
    LayoutSearch settled = SearchEndAfterHeader(input_, choice->key, {choice->layout.header, layout.end, layout.open});
    settled.headerMargin = kSettled;
    return Settlement{choice->key, settled, kSettled};
  }
  // A chunk may hold both edges of a short region: then each close end is
  // weighed with each close header, on the grid of whole 4-byte steps
  // after it, for as many of the keys, likeliest first, as that allows.
  const OffsetRange near = HeadersWeighed(search, kChecksumReach);
  const OffsetRange ends = Widened(search.closeEnds, longest_);
  if (layout.open || ends.high < ends.low || near.high < near.low) return std::nullopt;
  const std::uint64_t pairsPerKey = (near.high - near.low + 1) * ((ends.high - ends.low) / 4 + 1);
  if (pairsPerKey > kMaxChecksumPairs) return std::nullopt;
  const std::span<const PhaseKey> pairedKeys(keys.data(),
                                             std::min<std::size_t>(keys.size(), kMaxChecksumPairs / pairsPerKey));
  choices.clear();
  for (const PhaseKey& key : pairedKeys) {
    for (std::uint64_t header = near.low; header <= near.high; ++header) {
      for (std::uint64_t end = GridEnd(std::max(ends.low, header + 4), header); end <= ends.high && end < longest_;
           end += 4) {
        choices.push_back({key, {header, end, false}});
      }
    }
  }
  const std::uint64_t through = std::max(near.high, ends.high);
  const std::optional<XorChoice> choice = ChecksumWinner(Weighing(choices, through), choices, through, longest_);
  if (!choice || !headerProves(choice->layout.header, near) ||
      !BelowHighest(choice->layout.end, ends.high, 4, longest_)) {
    return std::nullopt;
  }
  LayoutSearch settled = search;
  settled.layout = choice->layout;
  settled.headerMargin = kSettled;
  settled.endMargin = kSettled;
  return Settlement{choice->key, settled, kSettled};
}

std::optional<Settlement> ChecksumSettling::SettleEnd(const PhaseKey& key, const LayoutSearch& search,
                                                      double shiftMargin) const {
  const std::uint64_t header = search.layout.header;
  const OffsetRange& close = search.closeEnds;
  const std::uint64_t affordable = std::min(kMaxEndChoices, kMostEndBytesChecked / (close.high + kEndChecksumReach));
  const std::uint64_t span = close.high - close.low;
  const std::uint64_t reach = std::max(kEndChecksumReach, (4 * affordable - std::min(4 * affordable, span)) / 2);
  const std::uint64_t low = std::max(header + 4, close.low - std::min(close.low, reach));
  const std::uint64_t high = close.high + reach;
  if (high < low || span / 4 > kMaxCloseEndChoices) return std::nullopt;
  const std::vector<XorChoice> choices = EndChoices(key, header, low, high, longest_);
  // Ends that the text in the files rules out as surely as the bytes settle
  // one are not weighed: a few bytes of text garbled break no check.
  std::vector<bool> ruledOut(choices.size(), false);
  const std::uint64_t textHigh = std::min(high, longest_);
  if (!search.layout.open && low <= textHigh) {
    const std::vector<double> behind = EndsBehind(input_, key, search.layout, low, textHigh);
    for (std::size_t c = 0; c < choices.size(); ++c) {
      const XorLayout& layout = choices[c].layout;
      ruledOut[c] = !layout.open && layout.end <= textHigh && behind[layout.end - low] >= requiredMargin_;
    }
  }
  const std::vector<std::size_t> holding = PartsHolding(Weighing(choices, high), choices, high, ruledOut);
  const auto belowHighest = [&](const std::optional<XorChoice>& c) {
    return c && (c->layout.open || BelowHighest(c->layout.end, high, 4, kNoBound));
  };
  std::optional<XorChoice> choice = ChecksumWinner(holding, choices, longest_, ruledOut);
  if (!belowHighest(choice)) choice = LeaderWinner(holding, choices);
  if (!belowHighest(choice)) choice = NearEndWinner(key, search);
  if (!choice) return std::nullopt;
  LayoutSearch settled = search;
  settled.layout = choice->layout;
  settled.endMargin = kSettled;
  settled.closeEnds = {choice->layout.end, choice->layout.end};
  return Settlement{choice->key, settled, shiftMargin};
}

// The ends that the bytes leave close lie a few bytes apart, and the bytes
// put every end further off behind by the margin, as they do when they
// settle an end alone: the checks need only break the close ones. Each is
// weighed through every part of the files: a JPEG scan that a few wrong
// bytes garble decodes on in step for a while, and breaks where it ends.
std::optional<XorChoice> ChecksumSettling::NearEndWinner(const PhaseKey& key, const LayoutSearch& search) const {
  const OffsetRange& close = search.closeEnds;
  if (close.high - close.low > kNearEndSpan) return std::nullopt;
  // The best first: it wins ties with the choices that decrypt alike.
  std::vector<XorChoice> choices = {{key, search.layout}};
  const std::uint64_t header = search.layout.header;
  const std::vector<XorChoice> ends = EndChoices(key, header, close.low, close.high, longest_);
  choices.insert(choices.end(), ends.begin(), ends.end());
  const std::optional<XorChoice> choice = ChecksumWinner(Weighing(choices, longest_), choices, longest_, longest_);
  if (!choice || choice->layout.header != header || choice->layout.end != search.layout.end ||
      choice->layout.open != search.layout.open) {
    return std::nullopt;
  }
  return choice;
}

// The choices under which the most parts hold, weighed again through every
// part of the files: a few wrong bytes in a JPEG scan often decode on in
// step past where the others were judged, and break only where the scan
// ends. Every other choice broke a part the leaders hold.
std::optional<XorChoice> ChecksumSettling::LeaderWinner(const std::vector<std::size_t>& holding,
                                                        const std::vector<XorChoice>& choices) const {
  if (holding.empty()) return std::nullopt;
  const std::size_t most = *std::max_element(holding.begin(), holding.end());
  std::vector<XorChoice> leaders;
  for (std::size_t c = 0; c < choices.size(); ++c) {
    if (holding[c] == most) leaders.push_back(choices[c]);
  }
  if (most == 0 || leaders.size() > kMostLeadersDecoded) return std::nullopt;
  return ChecksumWinner(Weighing(leaders, longest_), leaders, longest_, longest_);
}

std::vector<CheckedFile> ChecksumSettling::Weighing(const std::vector<XorChoice>& choices,
                                                    std::uint64_t through) const {
  std::vector<CheckedFile> weighing = checked_;
  if (choices.empty()) return weighing;
  std::uint64_t budget = kMostBytesDecoded;
  for (const CheckedFile& file : decoded_) {
    // The first choice decodes the start that the others share, the last
    // reaches furthest past it, and two between them tell what the others
    // cost: as much more as their edges lie further, or, where the check
    // goes on from a point that the first and the last decoded alike, only
    // the bytes near their own edge. (The one in the middle would often be
    // the real edge, which decodes on to the end of what is judged.)
    const auto read = [&](const XorChoice& choice) {
      return file.count(file.bytes, choice.key, choice.layout, through).read;
    };
    const std::size_t n = choices.size();
    std::uint64_t cost = read(choices.front()) + (n > 1 ? read(choices.back()) : 0);
    if (n > 2) cost += (n - 2) * ((read(choices[n / 4]) + read(choices[3 * n / 4])) / 2);
    if (cost > budget) continue;
    budget -= cost;
    weighing.push_back(file);
  }
  return weighing;
}

bool ChecksumSettling::Vouched(const PhaseKey& key, const XorLayout& layout) const {
  const XorLayout nothing{layout.header, layout.header, false};
  std::size_t gained = 0;
  for (const CheckedFile& file : checked_) {
    const std::size_t decrypted = file.count(file.bytes, key, layout, longest_).holding;
    const std::size_t left = file.count(file.bytes, key, nothing, longest_).holding;
    gained += decrypted > left ? decrypted - left : 0;
  }
  return gained >= kVouchingParts;
}

std::vector<EncryptedFile>::const_iterator ChecksumSettling::FirstBroken(const PhaseKey& key,
                                                                         const XorLayout& layout) const {
  return std::find_if(files_.begin(), files_.end(), [&](const EncryptedFile& file) {
    const FileSignature* signature = SignatureOf(file);
    return std::any_of(kAllChecks.begin(), kAllChecks.end(), [&](auto checkOf) {
      const ChecksumCount count = checkOf(signature);
      return count != nullptr && count(file.bytes, key, layout, longest_).broken;
    });
  });
}

#include "tools/keytool/key_recovery.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <span>

#include "cleaner/name_rules.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "keychoice/key_trial.h"
#include "platform/text.h"
#include "tools/keytool/checksum_choice.h"
#include "tools/keytool/compound_checks.h"
#include "tools/keytool/gif_checks.h"
#include "tools/keytool/jpeg_checks.h"
#include "tools/keytool/key_refinement.h"
#include "tools/keytool/key_seeds.h"
#include "tools/keytool/pdf_checks.h"
#include "tools/keytool/png_checksums.h"
#include "tools/keytool/zip_checksums.h"
#include "typecheck/file_signatures.h"

namespace {

// Natural-log odds by which every choice must beat the next best: each key
// byte, the header, the region's end, the key against the same key XORed
// with a constant, and against every other key. A single byte of plain
// structure next to an edge weighs about 5 to 7: one file alone seldom
// settles an edge, two such files do.
constexpr double kRequiredMargin = 10.0;
// Each encrypted signature byte that decrypts right: a wrong key hits it
// once in 256.
constexpr double kSignatureByteEvidence = 5.5;
// Headers the type check may refuse before a candidate is given up.
constexpr int kTypeCheckRounds = 16;
// Restarts from the key XORed with a constant that fits better.
constexpr int kShiftRounds = 4;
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
// How the signatures of the types whose checksums are weighed start.
constexpr std::string_view kPngStart = "\x89PNG\r\n\x1A\n";
constexpr std::string_view kZipStart = "PK\x03\x04";
constexpr std::string_view kPdfStart = "%PDF-";
constexpr std::string_view kCompoundStart = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view kJpegStart = "\xFF\xD8\xFF";
constexpr std::string_view kGifStart = "GIF87a";
// Choices of both edges at once weighed at most.
constexpr std::uint64_t kMaxChecksumPairs = 32768;
// Checked parts that must hold inside the region before they vouch for the
// key.
constexpr std::size_t kVouchingParts = 2;
// The margin of a choice that checksums settled.
constexpr double kSettled = std::numeric_limits<double>::infinity();
// The byte values plain documents hold most: zero, 0xFF fill, and space in text.
constexpr std::uint8_t kSpace = 0x20;
constexpr std::array<std::uint8_t, 3> kMostFrequentPlain = {0x00, 0xFF, kSpace};

// The constant the key fits better XORed with (0 for none), and by how much
// the key as it is beats every other constant weighed.
struct ShiftVerdict {
  std::size_t better = 0;
  double margin = 0;
};

const FileSignature* SignatureOf(const EncryptedFile& file) {
  return SignatureForExtension(LoweredExtension(file.outputName));
}

// Signature bytes of the file's type that the layout encrypts.
std::size_t EncryptedSignatureBytes(const EncryptedFile& file, const XorLayout& layout) {
  const FileSignature* signature = SignatureOf(file);
  if (signature == nullptr || file.bytes.size() < signature->Length()) return 0;
  std::size_t count = 0;
  for (std::size_t p = 0; p < signature->Length(); ++p) count += layout.Decrypted(p) ? 1 : 0;
  return count;
}

// A range of close edges with `reach` more on either side, the high side no
// further than `most`.
OffsetRange Widened(const OffsetRange& close, std::uint64_t most, std::uint64_t reach = kChecksumReach) {
  return {close.low - std::min(close.low, reach), std::min(close.high + reach, most)};
}

// The first end from `from` on that a region of whole 4-byte steps after
// `header` can have.
std::uint64_t GridEnd(std::uint64_t from, std::uint64_t header) { return from + (header + 4 - from % 4) % 4; }

PhaseKey Shifted(PhaseKey key, std::size_t shift) {
  for (std::uint8_t& b : key) b = static_cast<std::uint8_t>(b ^ shift);
  return key;
}

// Whether the key's second half repeats its first, as a key of one value,
// or of two alternating values, does.
bool RepeatsWithinItself(const PhaseKey& key) { return std::equal(key.begin(), key.begin() + 8, key.begin() + 8); }

struct Candidate {
  RefinedKey refined;
  KeyRecord record;
  // How well the key explains the files as a whole.
  double score = 0;
  // How much less likely the files are under the key XORed with the next
  // best constant.
  double shiftMargin = 0;

};

// Widens `range` to hold `offset`.
void Include(OffsetRange& range, std::uint64_t offset) {
  range.low = std::min(range.low, offset);
  range.high = std::max(range.high, offset);
}

class Recovery {
 public:
  explicit Recovery(const std::vector<EncryptedFile>& files) : files_(files) {
    for (const EncryptedFile& file : files) {
      input_.files.emplace_back(file.bytes);
      input_.signatures.push_back(SignatureOf(file));
      input_.known.push_back(CheckOf(file) == ZipEntriesThatHold ? ZipKnownBytes(input_.files.back())
                                                                 : std::vector<KnownByte>{});
      longest_ = std::max<std::uint64_t>(longest_, file.bytes.size());
    }
    input_.maxHeader = std::min<std::uint64_t>(VaultmothQCleaner::kWorkBufferSize, longest_ - 1);
    input_.closeness = kRequiredMargin;
  }

  const RefinementInput& Input() const { return input_; }

  // The candidate grown from `seed` under a header that every file's type
  // fits; none when the type check refuses header after header.
  std::optional<Candidate> Grow(const PhaseKey& seed, bool known) {
    RefinementInput input = input_;
    input.excludedHeaders.assign(input.maxHeader + 1, false);
    PhaseKey start = seed;
    int shifts = 0;
    for (int refused = 0; refused < kTypeCheckRounds;) {
      Candidate candidate;
      candidate.refined = RefineKey(input, start, known);
      const PhaseKey& key = candidate.refined.key;
      const XorLayout& layout = candidate.refined.search.layout;
      const ShiftVerdict shift = WeighShifts(input.files, key, layout);
      if (!known && shift.better != 0 && shifts++ < kShiftRounds) {
        start = Shifted(key, shift.better);
        continue;
      }
      candidate.shiftMargin = shift.margin;
      candidate.score = candidate.refined.likelihood + SignatureEvidence(key, layout);
      candidate.record = XorKeyRecord(key, layout, longest_);
      const auto unfit = FirstUnfit(candidate.record);
      if (unfit == files_.end()) return candidate;
      unfitName_ = platform::ToNative(unfit->outputName);
      input.excludedHeaders[layout.header] = true;
      if (std::all_of(input.excludedHeaders.begin(), input.excludedHeaders.end(), [](bool b) { return b; })) break;
      start = key;
      ++refused;
    }
    return std::nullopt;
  }

  // The key XORed with a constant, which refining byte by byte cannot
  // reach. Documents, images and databases hold zero bytes, 0xFF fill or
  // spaces above all: only the constants that decrypt one of them as the
  // most frequent byte are weighed, by the bytes next to the edges of the
  // region and by the files' signatures.
  ShiftVerdict WeighShifts(const std::vector<FileBytes>& files, const PhaseKey& key, const XorLayout& layout) const {
    const std::uint8_t mode = MostFrequentDecrypted(files, key, layout);
    const std::array<double, 256> edges = ShiftedKeyEvidence(files, key, layout);
    std::array<std::pair<double, std::size_t>, kMostFrequentPlain.size()> weighed{};
    for (std::size_t i = 0; i < weighed.size(); ++i) {
      const std::size_t shift = mode ^ kMostFrequentPlain[i];
      weighed[i] = {edges[shift] + SignatureEvidence(Shifted(key, shift), layout), shift};
    }
    std::sort(weighed.begin(), weighed.end(), std::greater<>());
    if (weighed[0].second != 0) return {weighed[0].second, 0};
    return {0, weighed[0].first - weighed[1].first};
  }

  // Headers, or keys the found one may be off from, that the bytes next to
  // the region's edges cannot tell apart, told apart by the checksums inside
  // the files. None when they do not settle it. Weighed first: the key
  // XORed with the constants that decrypt a frequent plain byte as the most
  // frequent one (zero runs and 0xFF fill read alike), and with 0x20 at
  // every other byte, which text of two-byte characters reads as likelier
  // (spaces become zeros); when they settle nothing, the key XORed with
  // every constant.
  std::optional<Candidate> SettleStartByChecksums(const Candidate& best) const {
    const PhaseKey& key = best.refined.key;
    std::vector<PhaseKey> keys = {key};
    const auto add = [&](const PhaseKey& other) {
      if (std::find(keys.begin(), keys.end(), other) == keys.end()) keys.push_back(other);
    };
    const std::uint8_t mode = MostFrequentDecrypted(input_.files, key, best.refined.search.layout);
    for (const std::uint8_t plain : kMostFrequentPlain) add(Shifted(key, mode ^ plain));
    for (std::size_t parity = 0; parity < 2; ++parity) {
      PhaseKey alternate = key;
      for (std::size_t r = parity; r < 16; r += 2) alternate[r] ^= kSpace;
      add(alternate);
    }
    if (std::optional<Candidate> settled = SettleStartAmong(best, keys, kFewKeysHeaderReach, kMaxFewKeysChoices)) {
      return settled;
    }
    // Every constant only when the bytes could not tell it, or the key
    // breaks a checksum as it is.
    if (best.shiftMargin >= kRequiredMargin && FirstBroken(key, best.refined.search.layout) == files_.end()) {
      return std::nullopt;
    }
    keys.clear();
    for (std::size_t shift = 0; shift < 256; ++shift) keys.push_back(Shifted(key, shift));
    return SettleStartAmong(best, keys, kChecksumReach, kMaxEveryConstantChoices);
  }

  // The headers weighed: the close ones and `reach` more on either side, or
  // the header alone when the bytes settled it.
  OffsetRange HeadersWeighed(const LayoutSearch& search, std::uint64_t reach) const {
    if (search.headerMargin >= kRequiredMargin) return {search.layout.header, search.layout.header};
    const OffsetRange headers = Widened(search.closeHeaders, input_.maxHeader, reach);
    return {headers.low, search.layout.open ? headers.high : std::min(headers.high, search.layout.end - 1)};
  }

  std::optional<Candidate> SettleStartAmong(const Candidate& best, const std::vector<PhaseKey>& keys,
                                            std::uint64_t reach, std::uint64_t mostChoices) const {
    const LayoutSearch& search = best.refined.search;
    const OffsetRange headers = HeadersWeighed(search, reach);
    if (headers.high < headers.low || keys.size() * (headers.high - headers.low + 1) > mostChoices) return std::nullopt;
    // A winner at the highest edge weighed may only break later than the
    // others because the real edge lies further on; an edge the bytes
    // settled is weighed alone.
    const auto inside = [](std::uint64_t edge, const OffsetRange& weighed, std::uint64_t bound) {
      return weighed.low == weighed.high || edge < weighed.high || weighed.high >= bound;
    };
    // Weighed with the region open, up to the chunk that holds the last
    // header weighed: the end is looked for again after the header.
    const XorLayout& layout = search.layout;
    const std::vector<CheckedFile> checked = CheckedFiles();
    std::vector<XorChoice> choices;
    for (const PhaseKey& key : keys) {
      for (std::uint64_t header = headers.low; header <= headers.high; ++header) {
        choices.push_back({key, {header, longest_, true}});
      }
    }
    if (const std::optional<XorChoice> choice = ChecksumWinner(checked, choices, headers.high, longest_);
        choice && inside(choice->layout.header, headers, input_.maxHeader)) {
      LayoutSearch settled =
          SearchEndAfterHeader(input_, choice->key, {choice->layout.header, layout.end, layout.open});
      settled.headerMargin = kSettled;
      return Settled(best, choice->key, settled, kSettled);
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
        for (std::uint64_t end = GridEnd(std::max(ends.low, header + 4), header); end <= ends.high; end += 4) {
          choices.push_back({key, {header, end, false}});
        }
      }
    }
    const std::optional<XorChoice> choice = ChecksumWinner(checked, choices, std::max(near.high, ends.high), longest_);
    if (!choice || !inside(choice->layout.header, near, input_.maxHeader) ||
        !inside(choice->layout.end, ends, longest_)) {
      return std::nullopt;
    }
    LayoutSearch settled = search;
    settled.layout = choice->layout;
    settled.headerMargin = kSettled;
    settled.endMargin = kSettled;
    return Settled(best, choice->key, settled, kSettled);
  }

  // Ends of the region that the bytes next to them cannot tell apart, told
  // apart by the checksums inside the files.
  std::optional<Candidate> SettleEndByChecksums(const Candidate& best) const {
    const LayoutSearch& search = best.refined.search;
    const std::uint64_t header = search.layout.header;
    const OffsetRange& close = search.closeEnds;
    const std::uint64_t low = std::max(header + 4, close.low - std::min(close.low, kEndChecksumReach));
    const std::uint64_t high = close.high + kEndChecksumReach;
    if (high < low || (high - low) / 4 > kMaxEndChoices) return std::nullopt;
    std::vector<XorChoice> choices;
    for (std::uint64_t end = GridEnd(low, header); end <= std::min(high, longest_); end += 4) {
      choices.push_back({best.refined.key, {header, end, false}});
    }
    if (high >= longest_) choices.push_back({best.refined.key, {header, longest_, true}});
    const std::optional<XorChoice> choice = ChecksumWinner(CheckedFiles(), choices, high, longest_);
    // As for headers: a winner at the last end weighed proves nothing.
    if (!choice || (!choice->layout.open && choice->layout.end + 4 > high)) return std::nullopt;
    LayoutSearch settled = search;
    settled.layout = choice->layout;
    settled.endMargin = kSettled;
    return Settled(best, choice->key, settled, best.shiftMargin);
  }

  RecoveryOutcome Decide(std::vector<Candidate> candidates) const {
    // A key that repeats within its 16 bytes turns runs into runs, and text
    // of two-byte characters or tables of records into content of the same
    // kind: decrypting plain bytes with it only merges byte values, which
    // reads as likelier. A random key repeats so once in 2^64.
    std::erase_if(candidates, [](const Candidate& c) { return RepeatsWithinItself(c.refined.key); });
    if (candidates.empty()) {
      return Refuse(unfitName_.empty() ? "they show no key: too few zero runs or other frequent bytes"
                                       : "no key the files suggest restores every file to a fitting type (" +
                                             unfitName_ + " never fits): are they encrypted with one XOR key?");
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    Candidate best = std::move(candidates.front());
    for (auto other = std::next(candidates.begin()); other != candidates.end(); ++other) {
      const double behind = best.score - other->score;
      if (behind >= kRequiredMargin) continue;
      if (other->refined.key != best.refined.key) {
        return Refuse("several keys fit about equally well (" + Describe(best) + "; " + Describe(*other) +
                      "): give more files");
      }
      // Only the layout differs: its edges are as unsure as the scores are
      // close.
      LayoutSearch& search = best.refined.search;
      const XorLayout& layout = other->refined.search.layout;
      if (layout.header != search.layout.header) {
        search.headerMargin = std::min(search.headerMargin, behind);
        Include(search.closeHeaders, layout.header);
      }
      if (layout.end != search.layout.end || layout.open != search.layout.open) {
        search.endMargin = std::min(search.endMargin, behind);
        Include(search.closeEnds, layout.end);
      }
    }
    if (best.shiftMargin < kRequiredMargin || best.refined.search.headerMargin < kRequiredMargin ||
        FirstBroken(best.refined.key, best.refined.search.layout) != files_.end()) {
      if (std::optional<Candidate> settled = SettleStartByChecksums(best)) best = std::move(*settled);
    }
    if (best.refined.search.endMargin < kRequiredMargin) {
      if (std::optional<Candidate> settled = SettleEndByChecksums(best)) best = std::move(*settled);
    }
    const LayoutSearch& search = best.refined.search;
    const bool vouched = Vouched(best.refined.key, search.layout);
    for (std::size_t r = 0; r < 16; ++r) {
      if (best.refined.byteMargins[r] < kRequiredMargin && !vouched) {
        const std::size_t index = (r + 16 - search.layout.header % 16) % 16;
        return Refuse("byte " + std::to_string(index) + " of the key cannot be told (" + Describe(best) +
                      "?): too few zero runs or other frequent bytes where they are encrypted; give more files, "
                      "or larger ones");
      }
    }
    if (best.shiftMargin < kRequiredMargin && !vouched) {
      return Refuse("they cannot tell the key from the same key with every byte XORed by one value (" + Describe(best) +
                    "?): too few plain bytes next to the encrypted region and no type signature "
                    "inside it; give more files");
    }
    if (search.headerMargin < kRequiredMargin) {
      return Refuse("the header length cannot be told: lengths from " + std::to_string(search.closeHeaders.low) +
                    " to " + std::to_string(search.closeHeaders.high) +
                    " bytes fit about equally well, where the bytes read alike encrypted and plain; give more files");
    }
    if (search.endMargin < kRequiredMargin) {
      return Refuse("the region's end cannot be told: it lies somewhere from offset " +
                    std::to_string(search.closeEnds.low) + " to " + std::to_string(search.closeEnds.high) +
                    ", where the bytes read alike encrypted and plain; give more files, or larger ones");
    }

    // However sure the bytes seemed, a key that breaks a checksum inside a
    // file is not the one used.
    if (const auto broken = FirstBroken(best.refined.key, search.layout); broken != files_.end()) {
      return Refuse("the key that fits the bytes best (" + Describe(best) + "?) breaks a checksum inside " +
                    platform::ToNative(broken->outputName) + ": give more files");
    }

    RecoveredXorKey key;
    std::copy(best.record.keyData.begin(), best.record.keyData.end(), key.key.begin());
    key.headerLength = best.record.headerLength;
    key.regionLength = best.record.regionLength;
    key.regionExact = !search.layout.open;
    for (const EncryptedFile& file : files_) {
      if (SignatureOf(file) == nullptr) continue;
      ++key.fitting;
      if (EncryptedSignatureBytes(file, search.layout) > 0) ++key.signatureDecrypted;
    }
    return {key, {}};
  }

 private:
  double SignatureEvidence(const PhaseKey& key, const XorLayout& layout) const {
    double evidence = 0;
    for (const EncryptedFile& file : files_) {
      const std::size_t encrypted = EncryptedSignatureBytes(file, layout);
      if (encrypted == 0) continue;
      const std::vector<std::uint8_t> start =
          DecryptedBytes(file.bytes, key, layout)
              .Range(0, std::min<std::uint64_t>(SignatureOf(file)->Length(), file.bytes.size()));
      if (CarriesSignature(*SignatureOf(file), start.data(), start.size())) {
        evidence += kSignatureByteEvidence * static_cast<double>(encrypted);
      }
    }
    return evidence;
  }

  static std::string Describe(const Candidate& candidate) {
    std::string hex;
    for (const std::uint8_t b : candidate.record.keyData) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", b);
      hex += digits;
    }
    return "key " + hex + " after a header of " + std::to_string(candidate.record.headerLength) + " bytes";
  }

  static RecoveryOutcome Refuse(const std::string& why) { return {std::nullopt, why}; }

  // The check of the file's type when it carries checksums, or structure
  // as strict: PNG images, zip archives, PDF and compound files.
  static ChecksumCount CheckOf(const EncryptedFile& file) {
    const FileSignature* signature = SignatureOf(file);
    if (signature == nullptr) return nullptr;
    const std::string_view start = signature->patterns.front().bytes;
    if (start == kPngStart) return PngChunksThatHold;
    if (start == kZipStart) return ZipEntriesThatHold;
    if (start == kPdfStart) return PdfStreamsThatHold;
    if (start == kCompoundStart) return CompoundPartsThatHold;
    return nullptr;
  }

  std::vector<CheckedFile> CheckedFiles() const {
    std::vector<CheckedFile> checked;
    for (std::size_t f = 0; f < files_.size(); ++f) {
      if (const ChecksumCount count = CheckOf(files_[f])) checked.push_back({input_.files[f], count});
    }
    return checked;
  }

  // Whether the checksums vouch for every byte of the key: with the layout
  // decrypted, more checked parts hold than with nothing decrypted, two at
  // least, so that the bytes they cover inside the region reach every
  // offset mod 16. A key with one byte wrong breaks the first part that
  // holds that byte.
  bool Vouched(const PhaseKey& key, const XorLayout& layout) const {
    const XorLayout nothing{layout.header, layout.header, false};
    std::size_t gained = 0;
    for (const CheckedFile& file : CheckedFiles()) {
      const std::size_t decrypted = file.count(file.bytes, key, layout, longest_).holding;
      const std::size_t left = file.count(file.bytes, key, nothing, longest_).holding;
      gained += decrypted > left ? decrypted - left : 0;
    }
    return gained >= kVouchingParts;
  }

  // A check too weak to choose an edge by, as a few wrong bytes of coded
  // image data often still decode, but which a wrong key breaks: JPEG scans
  // and GIF images.
  static ChecksumCount BreakingCheckOf(const EncryptedFile& file) {
    const FileSignature* signature = SignatureOf(file);
    if (signature == nullptr) return nullptr;
    const std::string_view start = signature->patterns.front().bytes;
    if (start == kJpegStart) return JpegScanThatHolds;
    if (start == kGifStart) return GifImagesThatHold;
    return nullptr;
  }

  // The first file in which the key and layout break a checksum, or the
  // structure of a JPEG scan or GIF image.
  std::vector<EncryptedFile>::const_iterator FirstBroken(const PhaseKey& key, const XorLayout& layout) const {
    return std::find_if(files_.begin(), files_.end(), [&](const EncryptedFile& file) {
      return std::any_of(kAllChecks.begin(), kAllChecks.end(), [&](auto checkOf) {
        const ChecksumCount count = checkOf(file);
        return count != nullptr && count(file.bytes, key, layout, longest_).broken;
      });
    });
  }
  static constexpr std::array<ChecksumCount (*)(const EncryptedFile&), 2> kAllChecks = {CheckOf, BreakingCheckOf};

  // `best` with the key and layout search that the checksums led to; none
  // when that fails a file's type check.
  std::optional<Candidate> Settled(const Candidate& best, const PhaseKey& key, const LayoutSearch& search,
                                   double shiftMargin) const {
    Candidate settled;
    settled.refined = best.refined;
    settled.refined.key = key;
    settled.refined.search = search;
    settled.score = best.score;
    settled.shiftMargin = shiftMargin;
    settled.record = XorKeyRecord(key, search.layout, longest_);
    if (FirstUnfit(settled.record) != files_.end()) return std::nullopt;
    return settled;
  }

  // The first file whose start, decrypted with the record, fails the
  // cleaner's type check.
  std::vector<EncryptedFile>::const_iterator FirstUnfit(const KeyRecord& record) const {
    return std::find_if(files_.begin(), files_.end(), [&](const EncryptedFile& file) {
      const std::uint64_t length = TrialLength(record, file.bytes.size(), kTypeSampleLength);
      const std::vector<std::uint8_t> sample(file.bytes.begin(),
                                             file.bytes.begin() + static_cast<std::ptrdiff_t>(length));
      return !Passes(Trial(record, sample, file.outputName));
    });
  }

  const std::vector<EncryptedFile>& files_;
  RefinementInput input_;
  std::uint64_t longest_ = 0;
  std::string unfitName_;
};

}  // namespace

RecoveryOutcome RecoverXorKey(const std::vector<EncryptedFile>& files) {
  if (std::none_of(files.begin(), files.end(), [](const EncryptedFile& f) { return SignatureOf(f) != nullptr; })) {
    return {std::nullopt,
            "none of the files is of a type the cleaner's type check knows (such as doc, xls, pdf, jpg or sqlite), "
            "so nothing could confirm a key: add such files"};
  }
  if (std::all_of(files.begin(), files.end(), [](const EncryptedFile& f) { return f.bytes.empty(); })) {
    return {std::nullopt, "the files are empty"};
  }
  Recovery recovery(files);
  // Keys that zip archives' local headers show come first: their bytes are
  // known, not guessed.
  std::vector<PhaseKey> seeds;
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (SignatureOf(files[f]) == nullptr || SignatureOf(files[f])->patterns.front().bytes != kZipStart) continue;
    for (const PhaseKey& key : ZipLocalHeaderKeys(recovery.Input().files[f])) {
      if (std::find(seeds.begin(), seeds.end(), key) == seeds.end()) seeds.push_back(key);
    }
  }
  const std::size_t knownSeeds = seeds.size();
  for (const PhaseKey& key : SeedKeys(recovery.Input().files)) {
    if (std::find(seeds.begin(), seeds.end(), key) == seeds.end()) seeds.push_back(key);
  }
  std::vector<Candidate> candidates;
  for (std::size_t s = 0; s < seeds.size(); ++s) {
    const bool grown = std::any_of(candidates.begin(), candidates.end(),
                                   [&](const Candidate& c) { return c.refined.key == seeds[s]; });
    if (grown) continue;
    if (std::optional<Candidate> candidate = recovery.Grow(seeds[s], s < knownSeeds)) {
      candidates.push_back(std::move(*candidate));
    }
  }
  return recovery.Decide(std::move(candidates));
}

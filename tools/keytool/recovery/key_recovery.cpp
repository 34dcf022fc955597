#include "tools/keytool/recovery/key_recovery.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "cleaner/name_rules.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "keychoice/key_trial.h"
#include "platform/text.h"
#include "tools/keytool/checks/file_checks.h"
#include "tools/keytool/checks/zip_checksums.h"
#include "tools/keytool/recovery/checksum_settling.h"
#include "tools/keytool/recovery/key_refinement.h"
#include "tools/keytool/recovery/key_seeds.h"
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

// The constant the key fits better XORed with (0 for none), and by how much
// the key as it is beats every other constant weighed.
struct ShiftVerdict {
  std::size_t better = 0;
  double margin = 0;
};

// Signature bytes of the file's type that the layout encrypts.
std::size_t EncryptedSignatureBytes(const EncryptedFile& file, const XorLayout& layout) {
  const FileSignature* signature = SignatureOf(file);
  if (signature == nullptr || file.bytes.size() < signature->Length()) return 0;
  std::size_t count = 0;
  // Bytes a pattern checks, where it stands.
  const auto checked = [&](std::size_t p) {
    return std::any_of(signature->patterns.begin(), signature->patterns.end(),
                       [&](const SignaturePattern& pattern) { return pattern.ChecksFileByte(p); });
  };
  for (std::size_t p = 0; p < signature->Length(); ++p) count += layout.Decrypted(p) && checked(p) ? 1 : 0;
  return count;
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
  explicit Recovery(const std::vector<EncryptedFile>& files)
      : files_(files),
        longest_(std::max_element(
                     files.begin(), files.end(),
                     [](const EncryptedFile& a, const EncryptedFile& b) { return a.bytes.size() < b.bytes.size(); })
                     ->bytes.size()),
        input_(InputOf(files, longest_)),
        settling_(files_, input_, longest_, kRequiredMargin) {}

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
  // most frequent byte may win, by the bytes next to the edges of the region
  // and by the files' signatures. But a database of text holds letters
  // above all; where any other constant fits those bytes better, the key's
  // constant is unsure, for the checks inside the files to settle.
  ShiftVerdict WeighShifts(const std::vector<FileBytes>& files, const PhaseKey& key, const XorLayout& layout) const {
    const std::uint8_t mode = MostFrequentDecrypted(files, key, layout);
    const std::array<double, 256> edges = ShiftedKeyEvidence(files, key, layout);
    const auto evidence = [&](std::size_t shift) {
      return edges[shift] + SignatureEvidence(Shifted(key, shift), layout);
    };
    std::array<std::pair<double, std::size_t>, kMostFrequentPlain.size()> weighed{};
    for (std::size_t i = 0; i < weighed.size(); ++i) {
      const std::size_t shift = mode ^ kMostFrequentPlain[i];
      weighed[i] = {evidence(shift), shift};
    }
    std::sort(weighed.begin(), weighed.end(), std::greater<>());
    if (weighed[0].second != 0) return {weighed[0].second, 0};
    double margin = weighed[0].first - weighed[1].first;
    for (std::size_t shift = 1; shift < 256; ++shift) {
      const bool frequent =
          std::any_of(weighed.begin(), weighed.end(), [&](const auto& w) { return w.second == shift; });
      if (!frequent) margin = std::min(margin, weighed[0].first - evidence(shift));
    }
    return {0, margin};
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
    // Every constant of the key is weighed only when the bytes could not
    // tell it, or the key breaks a check as it is.
    const bool shiftUnsure = best.shiftMargin < kRequiredMargin;
    const bool breaks = settling_.FirstBroken(best.refined.key, best.refined.search.layout) != files_.end();
    if (shiftUnsure || breaks || best.refined.search.headerMargin < kRequiredMargin) {
      const auto settlement = settling_.SettleStart(best.refined.key, best.refined.search, shiftUnsure || breaks);
      if (std::optional<Candidate> settled = Settled(best, settlement)) best = std::move(*settled);
    }
    if (best.refined.search.endMargin < kRequiredMargin) {
      const auto settlement = settling_.SettleEnd(best.refined.key, best.refined.search, best.shiftMargin);
      if (std::optional<Candidate> settled = Settled(best, settlement)) {
        best = std::move(*settled);
        // A chunk that holds both edges tells the header only beside the
        // right end, which the close ends may have left out.
        if (best.refined.search.headerMargin < kRequiredMargin) {
          const auto start = settling_.SettleStart(best.refined.key, best.refined.search, false);
          if (std::optional<Candidate> restarted = Settled(best, start)) best = std::move(*restarted);
        }
      }
    }
    const LayoutSearch& search = best.refined.search;
    const bool vouched = settling_.Vouched(best.refined.key, search.layout);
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
    if (const auto broken = settling_.FirstBroken(best.refined.key, search.layout); broken != files_.end()) {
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

  // `best` with the key and layout search that the checks led to; none
  // when that fails a file's type check.
  std::optional<Candidate> Settled(const Candidate& best, const std::optional<Settlement>& settlement) const {
    if (!settlement) return std::nullopt;
    Candidate settled;
    settled.refined = best.refined;
    settled.refined.key = settlement->key;
    settled.refined.search = settlement->search;
    settled.score = best.score;
    settled.shiftMargin = settlement->shiftMargin;
    settled.record = XorKeyRecord(settlement->key, settlement->search.layout, longest_);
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

  static RefinementInput InputOf(const std::vector<EncryptedFile>& files, std::uint64_t longest) {
    RefinementInput input;
    for (const EncryptedFile& file : files) {
      input.files.emplace_back(file.bytes);
      input.signatures.push_back(SignatureOf(file));
      input.known.push_back(IsZip(SignatureOf(file)) ? ZipKnownBytes(input.files.back()) : std::vector<KnownByte>{});
    }
    input.maxHeader = std::min<std::uint64_t>(VaultmothQCleaner::kWorkBufferSize, longest - 1);
    input.closeness = kRequiredMargin;
    return input;
  }

  const std::vector<EncryptedFile>& files_;
  std::uint64_t longest_;
  RefinementInput input_;
  ChecksumSettling settling_;
  std::string unfitName_;
};

}  // namespace

const FileSignature* SignatureOf(const EncryptedFile& file) {
  return SignatureForExtension(LoweredExtension(file.outputName));
}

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
    if (!IsZip(SignatureOf(files[f]))) continue;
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

/*
 * Judges a decrypted file chunk by chunk. It copies the first bytes of the input and the output
 * into equal buffers with a per-byte decrypted flag, and keeps a sliding window of the last bytes
 * written, for end marks. For each chunk, SeeInput must come before SeeOutput: SeeInput stores the
 * chunk's length and flag and how many bytes to take, and SeeOutput copies that many output bytes
 * and moves `seen_` on. When the sample is full, Judge uses signature rules or text rules, chosen
 * by the extension.
 */
#include "typecheck/type_check.h"

#include <algorithm>

#include "cleaner/name_rules.h"
#include "typecheck/end_marks.h"
#include "typecheck/known_formats.h"
#include "typecheck/plaintext_traits.h"
#include "typecheck/text_kinds.h"
#include "typecheck/text_reading.h"

namespace {

// How many checked bytes of `pattern` went through the cipher.
std::size_t ThroughCipher(const SignaturePattern& pattern, const std::vector<bool>& decrypted) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < pattern.bytes.size(); ++i) {
    if (pattern.Checks(i) && decrypted[pattern.offset + i]) ++count;
  }
  return count;
}

// How many bytes of the end mark at `mark` went through the cipher.
std::size_t DecryptedBytes(const MarkPlace& mark, const std::vector<bool>& tailDecrypted) {
  // Counts the true flags over the mark's range of the tail.
  const auto begin = tailDecrypted.begin() + static_cast<std::ptrdiff_t>(mark.offset);
  return static_cast<std::size_t>(std::count(begin, begin + static_cast<std::ptrdiff_t>(mark.length), true));
}

}  // namespace

TypeCheck::TypeCheck(const std::wstring& output, std::uint64_t length)
    : extension_(LoweredExtension(output)),
      signature_(SignatureForExtension(extension_)),
      text_(signature_ == nullptr && IsTextKind(extension_)) {
  // A file shorter than `needed` leaves the buffers empty. Every later `taking_` is then 0 and
  // SeeOutput only ever answers Fits.
  const std::size_t needed = signature_ != nullptr ? signature_->Length() : kTextVerdictBytes;
  if ((signature_ != nullptr || text_) && length >= needed) {
    // The sample is capped at kTypeSampleLength; a 1000-byte file gives a 1000-byte sample.
    const auto sample = static_cast<std::size_t>(std::min<std::uint64_t>(length, kTypeSampleLength));
    input_.resize(sample);
    output_.resize(sample);
    decrypted_.resize(sample);
  }
}

void TypeCheck::SeeInput(const std::uint8_t* data, std::uint64_t length, bool decrypted) {
  chunkLength_ = length;
  chunkDecrypted_ = decrypted;
  if (data == nullptr) {
    // Bytes copied as they are: the tail so far is no longer the file's end.
    tail_.clear();
    tailDecrypted_.clear();
    taking_ = 0;
    return;
  }
  // Takes no more than the room left in the sample, and 0 once it is full.
  taking_ = static_cast<std::size_t>(std::min<std::uint64_t>(length, input_.size() - seen_));
  std::copy(data, data + taking_, input_.begin() + static_cast<std::ptrdiff_t>(seen_));
  std::fill_n(decrypted_.begin() + static_cast<std::ptrdiff_t>(seen_), taking_, decrypted);
}

TypeVerdict TypeCheck::SeeOutput(const std::uint8_t* data) {
  if (HasEndMark(extension_)) {
    // Only the last kEndMarkWindow bytes of a chunk can still be part of the window.
    // `chunkLength_` comes from the SeeInput call for this chunk.
    const auto keep = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLength_, kEndMarkWindow));
    tail_.insert(tail_.end(), data + (chunkLength_ - keep), data + chunkLength_);
    tailDecrypted_.insert(tailDecrypted_.end(), keep, chunkDecrypted_);
    // Trims the window back to kEndMarkWindow bytes, keeping the flags in step with the bytes.
    if (tail_.size() > kEndMarkWindow) {
      const auto drop = static_cast<std::ptrdiff_t>(tail_.size() - kEndMarkWindow);
      tail_.erase(tail_.begin(), tail_.begin() + drop);
      tailDecrypted_.erase(tailDecrypted_.begin(), tailDecrypted_.begin() + drop);
    }
  }
  // This also makes the verdict come only once: after Judge, `seen_` equals the sample size, so
  // later chunks take nothing.
  if (taking_ == 0) return TypeVerdict::Fits;
  std::copy(data, data + taking_, output_.begin() + static_cast<std::ptrdiff_t>(seen_));
  seen_ += taking_;
  taking_ = 0;
  if (seen_ < output_.size()) return TypeVerdict::Fits;
  return Judge();
}

TypeVerdict TypeCheck::EndVerdict() const {
  const auto mark = FindEndMark(extension_, tail_.data(), tail_.size());
  // No mark, or a mark with no decrypted byte, says nothing about the key.
  const std::size_t decrypted = mark ? DecryptedBytes(*mark, tailDecrypted_) : 0;
  if (decrypted == 0) return TypeVerdict::NoEvidence;
  return decrypted >= kConfirmingBytes ? TypeVerdict::Confirms : TypeVerdict::Fits;
}

bool TypeCheck::EndRestoredToTheLastByte() const {
  const auto mark = FindEndMark(extension_, tail_.data(), tail_.size());
  // The mark must end at the window's last byte, which is the last byte written so far.
  return mark && mark->offset + mark->length == tail_.size() &&
         DecryptedBytes(*mark, tailDecrypted_) >= kConfirmingBytes;
}

TypeVerdict TypeCheck::Judge() const { return text_ ? JudgeText() : JudgeSignature(); }

TypeVerdict TypeCheck::JudgeSignature() const {
  std::size_t throughCipher = 0;
  // The first pattern that matches decides. A match confirms the key only if kConfirmingBytes of
  // its checked bytes were decrypted.
  for (const SignaturePattern& pattern : signature_->patterns) {
    const std::size_t through = ThroughCipher(pattern, decrypted_);
    if (PatternMatches(pattern, output_.data(), output_.size())) {
      return through >= kConfirmingBytes ? TypeVerdict::Confirms : TypeVerdict::Fits;
    }
    throughCipher = std::max(throughCipher, through);
  }
  // When no checked signature byte went through the cipher, the mismatch is the file's own and
  // says nothing about the key.
  if (throughCipher == 0) return TypeVerdict::Fits;
  // Files saved under another type's name are common (web pages and text as
  // .doc, a PNG as .jpg): anything that still looks like a file is cleaned.
  if (StartsLikeKnownFormat(output_.data(), output_.size()) || DecryptedReadsAsText(output_) ||
      HasRunOfEqualBytes(output_.data(), decrypted_)) {
    return TypeVerdict::Fits;
  }
  // The input already has the signature while the output lost it.
  if (CarriesSignature(*signature_, input_.data(), input_.size())) return TypeVerdict::NotEncrypted;
  // Random output is what a right key makes of content that is random itself.
  const bool mayBeReal = RealFilesMayLookRandom(extension_) && LooksRandom(output_.data(), decrypted_) &&
                         !HasCipherRepeats(output_.data(), decrypted_);
  return mayBeReal ? TypeVerdict::NoEvidence : TypeVerdict::WrongKey;
}

TypeVerdict TypeCheck::JudgeText() const {
  // Fewer than kTextVerdictBytes decrypted bytes are too few to judge.
  if (static_cast<std::size_t>(std::count(decrypted_.begin(), decrypted_.end(), true)) < kTextVerdictBytes) {
    return TypeVerdict::Fits;
  }
  if (DecryptedReadsAsText(output_) || StartsLikeKnownFormat(output_.data(), output_.size()) ||
      HasRunOfEqualBytes(output_.data(), decrypted_)) {
    return TypeVerdict::Fits;
  }
  // The input reading as text means the file may never have been encrypted.
  return DecryptedReadsAsText(input_) ? TypeVerdict::NotEncrypted : TypeVerdict::WrongKey;
}

// Bytes left plain are whatever they were, text or not: only the decrypted
// ones (from an even offset, where UTF-16 units start) are read.
bool TypeCheck::DecryptedReadsAsText(const std::vector<std::uint8_t>& bytes) const {
  const auto first = std::find(decrypted_.begin(), decrypted_.end(), true);
  if (first == decrypted_.end()) return false;
  const auto last = std::find(decrypted_.rbegin(), decrypted_.rend(), true);
  // Rounds down to an even offset, so a first decrypted byte at 5 starts the read at 4. That may
  // pull in one plain byte.
  const auto begin = static_cast<std::size_t>(first - decrypted_.begin()) & ~std::size_t{1};
  // This is one past the last decrypted index; for example, the last flag at 99 gives 100.
  const auto end = static_cast<std::size_t>(decrypted_.rend() - last);
  return LooksLikeText(bytes.data() + begin, end - begin);
}

std::wstring VerdictText(TypeVerdict verdict) {
  // Every verdict except NotEncrypted gets the second wording.
  return verdict == TypeVerdict::NotEncrypted ? L"wrong key, or the file is not encrypted"
                                              : L"decrypted content does not match its type, wrong key?";
}

std::wstring ForcedVerdictText(const std::wstring& shownPath, TypeVerdict verdict) {
  return L"Decrypted content of [" + shownPath + L"] does not match its type (" +
         (verdict == TypeVerdict::NotEncrypted ? L"wrong key, or the file is not encrypted" : L"wrong key?") +
         L"), cleaned because the run is forced";
}

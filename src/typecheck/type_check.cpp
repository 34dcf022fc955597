#include "typecheck/type_check.h"

#include <algorithm>

#include "cleaner/name_rules.h"
#include "typecheck/end_marks.h"
#include "typecheck/known_formats.h"
#include "typecheck/plaintext_traits.h"

TypeCheck::TypeCheck(const std::wstring& output, std::uint64_t length)
    : extension_(LoweredExtension(output)), signature_(SignatureForExtension(extension_)) {
  if (signature_ != nullptr && length >= signature_->Length()) {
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
  taking_ = static_cast<std::size_t>(std::min<std::uint64_t>(length, input_.size() - seen_));
  std::copy(data, data + taking_, input_.begin() + static_cast<std::ptrdiff_t>(seen_));
  std::fill_n(decrypted_.begin() + static_cast<std::ptrdiff_t>(seen_), taking_, decrypted);
  if (decrypted && taking_ > 0 && seen_ < signature_->Length()) {
    signatureThroughCipher_ += std::min(taking_, signature_->Length() - seen_);
  }
}

TypeVerdict TypeCheck::SeeOutput(const std::uint8_t* data) {
  if (HasEndMark(extension_)) {
    const auto keep = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLength_, kEndMarkWindow));
    tail_.insert(tail_.end(), data + (chunkLength_ - keep), data + chunkLength_);
    tailDecrypted_.insert(tailDecrypted_.end(), keep, chunkDecrypted_);
    if (tail_.size() > kEndMarkWindow) {
      const auto drop = static_cast<std::ptrdiff_t>(tail_.size() - kEndMarkWindow);
      tail_.erase(tail_.begin(), tail_.begin() + drop);
      tailDecrypted_.erase(tailDecrypted_.begin(), tailDecrypted_.begin() + drop);
    }
  }
  if (taking_ == 0) return TypeVerdict::Fits;
  std::copy(data, data + taking_, output_.begin() + static_cast<std::ptrdiff_t>(seen_));
  seen_ += taking_;
  taking_ = 0;
  if (seen_ < output_.size()) return TypeVerdict::Fits;
  return Judge();
}

TypeVerdict TypeCheck::EndVerdict() const {
  const auto mark = FindEndMark(extension_, tail_.data(), tail_.size());
  if (!mark) return TypeVerdict::NoEvidence;
  const auto begin = tailDecrypted_.begin() + static_cast<std::ptrdiff_t>(mark->offset);
  const auto decrypted = static_cast<std::size_t>(
      std::count(begin, begin + static_cast<std::ptrdiff_t>(mark->length), true));
  if (decrypted == 0) return TypeVerdict::NoEvidence;
  return decrypted >= kConfirmingBytes ? TypeVerdict::Confirms : TypeVerdict::Fits;
}

TypeVerdict TypeCheck::Judge() const {
  if (signatureThroughCipher_ == 0) return TypeVerdict::Fits;
  if (CarriesSignature(*signature_, output_.data(), output_.size())) {
    return signatureThroughCipher_ >= kConfirmingBytes ? TypeVerdict::Confirms : TypeVerdict::Fits;
  }
  // Files saved under another type's name are common (web pages and text as
  // .doc, a PNG as .jpg): anything that still looks like a file is cleaned.
  if (StartsLikeKnownFormat(output_.data(), output_.size()) || LooksLikeText(output_.data(), output_.size()) ||
      HasRunOfEqualBytes(output_.data(), decrypted_)) {
    return TypeVerdict::Fits;
  }
  if (CarriesSignature(*signature_, input_.data(), input_.size())) return TypeVerdict::NotEncrypted;
  // Random output is what a right key makes of content that is random itself.
  const bool againstKey = HasCipherRepeats(output_.data(), decrypted_) || !LooksRandom(output_.data(), decrypted_);
  return againstKey ? TypeVerdict::WrongKey : TypeVerdict::NoEvidence;
}

std::wstring VerdictText(TypeVerdict verdict) {
  return verdict == TypeVerdict::NotEncrypted ? L"file is not encrypted"
                                              : L"decrypted content does not match its type, wrong key?";
}

std::wstring ForcedVerdictText(const std::wstring& shownPath, TypeVerdict verdict) {
  return L"Decrypted content of [" + shownPath + L"] does not match its type (" +
         (verdict == TypeVerdict::NotEncrypted ? L"file is not encrypted" : L"wrong key?") +
         L"), cleaned because the run is forced";
}

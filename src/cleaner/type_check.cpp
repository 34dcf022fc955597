/*
 * Judges whether the first bytes of a decrypted file carry its type's signature. The constructor
 * picks the signature from the output's extension. Each chunk passes through SeeInput before
 * decryption and SeeOutput after, which fills the input and output samples in step.
 */
#include "cleaner/type_check.h"

#include <algorithm>

#include "cleaner/name_rules.h"

TypeCheck::TypeCheck(const std::wstring& output, std::uint64_t fileSize)
    : signature_(SignatureForExtension(LoweredExtension(output))) {
  // An unknown type, or a file shorter than the signature, leaves both buffers empty, so every
  // chunk is judged Fits.
  if (signature_ != nullptr && fileSize >= signature_->Length()) {
    input_.resize(signature_->Length());
    output_.resize(signature_->Length());
  }
}

void TypeCheck::SeeInput(const std::uint8_t* data, std::uint64_t length, bool decrypted) {
  // taking_ holds how many bytes of this chunk fill the sample, so that SeeOutput copies the same
  // span.
  taking_ = static_cast<std::size_t>(std::min<std::uint64_t>(length, input_.size() - seen_));
  std::copy(data, data + taking_, input_.begin() + static_cast<std::ptrdiff_t>(seen_));
  throughCipher_ = throughCipher_ || (decrypted && taking_ > 0);
}

TypeVerdict TypeCheck::SeeOutput(const std::uint8_t* data) {
  if (taking_ == 0) return TypeVerdict::Fits;
  std::copy(data, data + taking_, output_.begin() + static_cast<std::ptrdiff_t>(seen_));
  seen_ += taking_;
  taking_ = 0;
  if (seen_ < output_.size() || !throughCipher_) return TypeVerdict::Fits;
  if (CarriesSignature(*signature_, output_.data(), output_.size())) return TypeVerdict::Fits;
  // When the decrypted sample lacks the signature but the raw bytes already had it, the input is
  // called not encrypted.
  return CarriesSignature(*signature_, input_.data(), input_.size()) ? TypeVerdict::NotEncrypted
                                                                     : TypeVerdict::WrongKey;
}

std::wstring VerdictText(TypeVerdict verdict) {
  return verdict == TypeVerdict::NotEncrypted ? L"file is not encrypted"
                                              : L"decrypted content does not match its type, wrong key?";
}

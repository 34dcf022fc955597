#pragma once
// Whether a decrypted file still looks like a file: the first bytes of the
// input and of its decrypted form, watched chunk by chunk. A false "wrong
// key" sends the user after another key when the key was right, so the check
// refuses only when the output lacks its type's signature and looks like no
// file at all (no known format, no text, no plaintext runs).
#include <cstdint>
#include <string>
#include <vector>

#include "cleaner/file_signatures.h"

enum class TypeVerdict { Fits, NotEncrypted, WrongKey };

// How many leading bytes are judged.
inline constexpr std::size_t kTypeSampleLength = 4096;

// Judges only types the signature table knows, and only when at least one
// signature byte went through the cipher: bytes copied as they are say
// nothing about the key.
class TypeCheck {
 public:
  // `length`: the bytes that will be shown, normally the file's size.
  TypeCheck(const std::wstring& output, std::uint64_t length);

  // Call with each chunk as read, before it is decrypted.
  void SeeInput(const std::uint8_t* data, std::uint64_t length, bool decrypted);
  // Call with the same chunk as it will be written; the verdict comes once,
  // with the chunk that completes the sample, and is Fits otherwise.
  TypeVerdict SeeOutput(const std::uint8_t* data);

 private:
  TypeVerdict Judge() const;

  const FileSignature* signature_;
  std::vector<std::uint8_t> input_;  // empty when there is nothing to judge
  std::vector<std::uint8_t> output_;
  std::vector<bool> decrypted_;
  std::size_t seen_ = 0;
  std::size_t taking_ = 0;
  bool signatureThroughCipher_ = false;
};

// The reason a verdict other than Fits gives in the log.
std::wstring VerdictText(TypeVerdict verdict);
// The one warning of a forced run that cleans a file the check would refuse.
std::wstring ForcedVerdictText(const std::wstring& shownPath, TypeVerdict verdict);

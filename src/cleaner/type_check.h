#pragma once
// Whether a decrypted file still looks like its type: the first bytes of the
// input and of its decrypted form, watched chunk by chunk, against the
// signature of the output name's type.
#include <cstdint>
#include <string>
#include <vector>

#include "cleaner/file_signatures.h"

enum class TypeVerdict { Fits, NotEncrypted, WrongKey };

// Judges only when at least one signature byte went through the cipher:
// bytes copied as they are say nothing about the key.
class TypeCheck {
 public:
  TypeCheck(const std::wstring& output, std::uint64_t fileSize);

  // Call with each chunk as read, before it is decrypted.
  void SeeInput(const std::uint8_t* data, std::uint64_t length, bool decrypted);
  // Call with the same chunk as it will be written; the verdict comes once,
  // with the chunk that completes the signature, and is Fits otherwise.
  TypeVerdict SeeOutput(const std::uint8_t* data);

 private:
  const FileSignature* signature_;
  std::vector<std::uint8_t> input_;  // empty when there is nothing to judge
  std::vector<std::uint8_t> output_;
  std::size_t seen_ = 0;
  std::size_t taking_ = 0;
  bool throughCipher_ = false;
};

// The reason a verdict other than Fits gives in the log.
std::wstring VerdictText(TypeVerdict verdict);

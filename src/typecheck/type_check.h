#pragma once
// Whether a decrypted file still looks like a file: the first bytes of the
// input and of its decrypted form, and the file's last bytes, watched chunk
// by chunk. A false "wrong key" sends the user after another key when the key
// was right, so the check refuses only on evidence: the output contradicts
// its type (lacks the type's signature, or does not read as text where the
// type is text) and looks like no file at all (no known format, no text, no
// plaintext runs). Random output is such evidence too, except for the types
// whose real files can be random where the signature belongs (a database
// whose content is itself encrypted): for them it says nothing either way.
#include <cstdint>
#include <string>
#include <vector>

#include "typecheck/file_signatures.h"

enum class TypeVerdict {
  Fits,          // looks like a file, or nothing could be judged
  Confirms,      // enough of the type's signature came out of the cipher: the key is right
  NotEncrypted,  // the input already carries the signature or reads as text: a wrong key, or never encrypted
  WrongKey,      // evidence against the key
  NoEvidence,    // random-looking where real files can be: neither for nor against the key
};

// Whether a file with this verdict is cleaned without a second thought.
constexpr bool Passes(TypeVerdict verdict) { return verdict == TypeVerdict::Fits || verdict == TypeVerdict::Confirms; }

// How many leading bytes are judged.
inline constexpr std::size_t kTypeSampleLength = 4096;
// How many bytes of a signature or end mark must come out of the cipher for
// the match to confirm the key for other files: fewer match a wrong key by
// chance too often (one byte in 256 files), and one such match would carry
// the wrong key through a whole run.
inline constexpr std::size_t kConfirmingBytes = 4;
// How many decrypted bytes a text file's sample needs for a verdict: random
// bytes read as text now and then in fewer.
inline constexpr std::size_t kTextVerdictBytes = 64;

// Judges only types the signature table knows, when at least one signature
// byte went through the cipher, and text types, when at least
// kTextVerdictBytes of the sample did: bytes copied as they are say nothing
// about the key.
class TypeCheck {
 public:
  // `length`: the bytes that will be shown, normally the file's size.
  TypeCheck(const std::wstring& output, std::uint64_t length);

  // Call with each chunk as read, before it is decrypted; `data` is null for
  // a chunk copied without entering the process (it is never decrypted).
  void SeeInput(const std::uint8_t* data, std::uint64_t length, bool decrypted);
  // Call with the same chunk as it will be written (not for a null chunk);
  // the verdict comes once, with the chunk that completes the sample, and is
  // Fits otherwise.
  TypeVerdict SeeOutput(const std::uint8_t* data);
  // Once every chunk is seen, what the file's end says: Confirms when it ends
  // with its type's end mark and at least kConfirmingBytes of it came out of
  // the cipher, Fits when fewer did (a sign for this file alone), NoEvidence
  // otherwise.
  TypeVerdict EndVerdict() const;
  // Whether the file's end shows it restored to its very last byte: its end
  // mark ends there and at least kConfirmingBytes of it came out of the
  // cipher. Bytes after a mark (a tag's fields, an archive's comment,
  // trailing line ends) could be garbled by a cipher that ends among them.
  bool EndRestoredToTheLastByte() const;

 private:
  TypeVerdict Judge() const;
  TypeVerdict JudgeSignature() const;
  TypeVerdict JudgeText() const;
  bool DecryptedReadsAsText(const std::vector<std::uint8_t>& bytes) const;

  std::wstring extension_;
  const FileSignature* signature_;
  bool text_;
  std::vector<std::uint8_t> input_;  // empty when there is nothing to judge
  std::vector<std::uint8_t> output_;
  std::vector<bool> decrypted_;
  std::size_t seen_ = 0;
  std::size_t taking_ = 0;
  // The last bytes shown so far, and which of them were decrypted.
  std::vector<std::uint8_t> tail_;
  std::vector<bool> tailDecrypted_;
  std::uint64_t chunkLength_ = 0;
  bool chunkDecrypted_ = false;
};

// The reason a verdict other than Fits gives in the log.
std::wstring VerdictText(TypeVerdict verdict);
// The one warning of a forced run that cleans a file the check would refuse.
std::wstring ForcedVerdictText(const std::wstring& shownPath, TypeVerdict verdict);

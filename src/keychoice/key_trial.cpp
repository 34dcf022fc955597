/*
 * Works out how many leading bytes a trial uses and decrypts that sample chunk by chunk, with the
 * same chunk plan that cleaning uses. Each chunk's input and output go to the type check.
 */
#include "keychoice/key_trial.h"

#include <algorithm>

#include "cleaner/chunk_plan.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "crypto/cipher.h"

std::uint64_t TrialLength(const KeyRecord& key, std::uint64_t size, std::uint64_t sampleLimit) {
  const std::uint64_t sample = std::min(size, sampleLimit);
  const std::uint64_t regionEnd = std::min<std::uint64_t>(size, std::uint64_t{key.headerLength} + key.regionLength);
  if (sample <= key.headerLength || sample >= regionEnd) return sample;
  // A sample ending inside the region is cut back to whole blocks after the header. For example,
  // with header 100, block size 16 and sample 4096, (4096 − 100) mod 16 = 12, which gives 4084.
  return sample - (sample - key.headerLength) % key.blockSize;
}

TypeVerdict Trial(const KeyRecord& key, const std::vector<std::uint8_t>& start, const std::wstring& output) {
  std::vector<std::uint8_t> bytes = start;
  TypeCheck check(output, bytes.size());
  // A sample that ends inside the key's header holds nothing the key
  // decrypts; a header chunk as long as the key says would run past it.
  if (key.headerLength >= bytes.size()) {
    // The bytes are marked as not decrypted, and the output is the input unchanged.
    check.SeeInput(bytes.data(), bytes.size(), false);
    return check.SeeOutput(bytes.data());
  }
  TypeVerdict verdict = TypeVerdict::Fits;
  std::uint64_t position = 0;
  for (ChunkPlan plan(bytes.size(), key.headerLength, key.regionLength, key.mode, key.blockSize,
                      VaultmothQCleaner::kWorkBufferSize);
       !plan.Done();) {
    const Chunk chunk = plan.Next();
    std::uint8_t* data = bytes.data() + position;
    check.SeeInput(data, chunk.length, chunk.decrypted);
    if (chunk.decrypted) DecryptBuffer(data, static_cast<std::uint32_t>(chunk.length), key);
    // A chunk that does not fit replaces the verdict, so the last such chunk decides it.
    if (const TypeVerdict seen = check.SeeOutput(data); seen != TypeVerdict::Fits) verdict = seen;
    position += chunk.length;
    plan.Advance(chunk);
  }
  return verdict;
}

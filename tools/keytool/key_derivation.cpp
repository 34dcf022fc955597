/*
 * Derives an XOR key entry from a file and its encrypted copy. DeriveXorKey XORs the two byte by
 * byte and takes the header either from the caller or from the first nonzero difference. It reads
 * the 16 key bytes right after the header and infers the region from the last nonzero difference
 * unless the caller gives it. CheckAgainstPlan then replays the cleaner's chunk plan over the
 * difference, and the entry is accepted only when every byte matches.
 */
#include "tools/keytool/key_derivation.h"

#include "cleaner/chunk_plan.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "crypto/xor_cipher.h"

namespace {

std::string At(std::uint64_t offset) { return "offset " + std::to_string(offset); }

// Walks the pair as the cleaner would clean it with `entry`: every decrypted
// byte must be undone by the key, every other byte must be equal.
bool CheckAgainstPlan(const std::vector<std::uint8_t>& difference, const KeyEntry& entry, std::string& error) {
  std::uint64_t position = 0;
  for (ChunkPlan plan(difference.size(), entry.headerLength, entry.regionLength, Xor, entry.blockSize,
                      VaultmothQCleaner::kWorkBufferSize);
       !plan.Done();) {
    const Chunk chunk = plan.Next();
    for (std::uint64_t k = 0; k < chunk.length; ++k) {
      // k counts from the chunk's start, so each decrypted chunk is expected to begin at key byte
      // 0; outside decrypted chunks the difference must be 0.
      const std::uint8_t expected = chunk.decrypted ? entry.key[k % kXorKeyLength] : 0;
      if (difference[position + k] == expected) continue;
      error = chunk.decrypted ? "the difference does not repeat with period 16 at " + At(position + k) +
                                    ": not one 16-byte XOR key, or the header length is wrong"
                              : "the files differ at " + At(position + k) + ", outside the encrypted region (header " +
                                    std::to_string(entry.headerLength) + ", region " +
                                    std::to_string(entry.regionLength) + ")";
      return false;
    }
    position += chunk.length;
    plan.Advance(chunk);
  }
  return true;
}

}  // namespace

bool DeriveXorKey(const std::vector<std::uint8_t>& original, const std::vector<std::uint8_t>& encrypted,
                  const DeriveLayout& layout, KeyEntry& entry, std::string& error) {
  const std::uint64_t size = original.size();
  if (encrypted.size() != size) {
    error = "the files differ in size (" + std::to_string(size) + " and " + std::to_string(encrypted.size()) +
            " bytes): not a file and its encrypted copy";
    return false;
  }
  std::vector<std::uint8_t> difference(size);
  // first starts at size, which marks that no difference has been found yet.
  std::uint64_t first = size;
  std::uint64_t last = 0;
  for (std::uint64_t i = 0; i < size; ++i) {
    difference[i] = original[i] ^ encrypted[i];
    if (difference[i] == 0) continue;
    if (first == size) first = i;
    last = i;
  }
  if (first == size) {
    error = "the files are equal: nothing in them was encrypted";
    return false;
  }
  const std::uint64_t header = layout.headerLength.value_or(static_cast<std::uint32_t>(first));
  // A given header may be shorter than the first difference, since key bytes of 0 leave bytes
  // unchanged, but it may not be longer.
  if (header > first) {
    error = "the files differ at " + At(first) + ", inside the header of " + std::to_string(header) + " bytes";
    return false;
  }
  if (header > VaultmothQCleaner::kWorkBufferSize) {
    error = "a header of " + std::to_string(header) + " bytes is longer than the cleaner reads at once (" +
            std::to_string(VaultmothQCleaner::kWorkBufferSize) + ")";
    return false;
  }

  std::vector<std::uint8_t> key(kXorKeyLength, 0);
  // Here header <= first < size, so size - header cannot wrap. A file that ends within 16 bytes
  // after the header shows only part of the key, and the remaining key bytes stay 0.
  const std::uint64_t seen = std::min<std::uint64_t>(kXorKeyLength, size - header);
  for (std::uint64_t j = 0; j < seen; ++j) key[j] = difference[header + j];

  std::uint64_t region = 0;
  if (layout.regionLength) {
    region = *layout.regionLength;
  } else {
    // Key bytes of 0 after the last difference leave the end open by up to 15 bytes.
    std::uint64_t end = last + 1;
    std::uint64_t latestEnd = end;
    // Extends the end for as long as the key byte at each offset is 0, by at most 15 bytes: those
    // bytes could lie inside the region without showing any difference.
    while (latestEnd < size && latestEnd - end < kXorKeyLength && key[(latestEnd - header) % kXorKeyLength] == 0) {
      ++latestEnd;
    }
    if (latestEnd >= size) {
      error = "the encrypted bytes reach the end of the file, so the region's length cannot be seen: give "
              "--region N, or derive from a larger file";
      return false;
    }
    region = end - header;
    // Rounds up to a multiple of 4 only when zero key bytes allow it. With header 0 and the last
    // difference at 20, end is 21 and the region is 21. If key bytes 5 to 7 are 0, latestEnd
    // reaches 24 and the region becomes 24; otherwise it stays 21.
    if (end + (4 - region % 4) % 4 <= latestEnd) region += (4 - region % 4) % 4;
  }
  if (region > 0xFFFFFFFFu) {
    error = "the region does not fit in 32 bits";
    return false;
  }
  // Unseen key bytes are left 0, and a region no longer than the bytes seen never uses them.
  if (seen < kXorKeyLength && region > seen) {
    error = "the file shows only " + std::to_string(seen) + " of the 16 key bytes; derive from a larger file";
    return false;
  }

  entry.mode = Xor;
  entry.key = key;
  entry.headerLength = static_cast<std::uint32_t>(header);
  entry.regionLength = static_cast<std::uint32_t>(region);
  entry.rounds = 0;
  entry.blockSize = kXorKeyLength;
  // The entry is filled before the check, so on failure it still holds the rejected values.
  return CheckAgainstPlan(difference, entry, error);
}

#include "cleaner/chunk_plan.h"

#include <algorithm>

#include "crypto/key_record.h"

ChunkPlan::ChunkPlan(std::uint64_t fileSize, std::uint32_t headerLength, std::uint32_t regionLength,
                     std::uint8_t mode, std::uint32_t blockSize, std::uint32_t maxChunk)
    : size_(fileSize),
      // In 64 bits: a region length near 4 GiB must not wrap the end below the header.
      limit_(std::uint64_t{headerLength} + regionLength),
      headerLength_(headerLength),
      whole_(fileSize >= limit_),
      mode_(mode),
      blockSize_(blockSize),
      maxChunk_(maxChunk),
      headerPending_(fileSize > 0) {
  if (!whole_) limit_ = fileSize;
}

Chunk ChunkPlan::Next() const {
  if (headerPending_) return {headerLength_, false};
  if (position_ + maxChunk_ < limit_) return {maxChunk_, true};
  if (position_ < limit_) {
    std::uint64_t n = limit_ - position_;
    if (mode_ == Xor) {
      if (whole_) n -= n % 4;
    } else if (blockSize_ != 0) {
      n -= n % blockSize_;
    }
    return {n, true};
  }
  return {std::min<std::uint64_t>(maxChunk_, size_ - position_), false};
}

void ChunkPlan::Advance(const Chunk& chunk) {
  // Once the last region chunk is out, everything after it is plain.
  if (!headerPending_ && chunk.decrypted && position_ + maxChunk_ >= limit_) limit_ = 0;
  headerPending_ = false;
  position_ += chunk.length;
}

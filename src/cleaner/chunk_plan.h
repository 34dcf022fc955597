#pragma once
// How an encrypted file is cut into chunks: the plain header, then the
// encrypted region in chunks of at most the work-buffer size anchored at the
// header's end, then the plain rest. The encryptor used for test data walks the
// same plan, so both sides agree on every byte.
#include <cstdint>

struct Chunk {
  std::uint64_t length = 0;
  bool decrypted = false;
};

class ChunkPlan {
 public:
  // `mode` and `blockSize` decide how the last region chunk is rounded down:
  // XOR keys to a multiple of 4 for a whole file (not at all for a file that
  // ends inside the region), block ciphers to a multiple of their block.
  ChunkPlan(std::uint64_t fileSize, std::uint32_t headerLength, std::uint32_t regionLength, std::uint8_t mode,
            std::uint32_t blockSize, std::uint32_t maxChunk);

  bool Done() const { return position_ >= size_ && !headerPending_; }
  std::uint64_t Position() const { return position_; }
  // The next chunk; the caller treats it and then calls Advance.
  Chunk Next() const;
  void Advance(const Chunk& chunk);

 private:
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::uint64_t limit_;  // end of the region still to decrypt; 0 once it is done
  std::uint32_t headerLength_;
  bool whole_;
  std::uint8_t mode_;
  std::uint32_t blockSize_;
  std::uint32_t maxChunk_;
  bool headerPending_;
};

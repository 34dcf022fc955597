/*
 * Tests ChunkPlan, which cuts a file of a given size into an ordered run of chunks, each either
 * decrypted or copied plain. The cut depends on the header length, the encrypted region length,
 * the cipher mode, the cipher block size and a cap on chunk length. The caller loops until Done,
 * taking a chunk from Next and passing it back to Advance.
 */
#include "cleaner/chunk_plan.h"

#include <gtest/gtest.h>

#include <vector>

#include "crypto/key_record.h"

namespace {

// Gathers every chunk of one plan in order; the cap on chunk length defaults to 1000000.
std::vector<Chunk> Plan(std::uint64_t size, std::uint32_t header, std::uint32_t region, std::uint8_t mode,
                        std::uint32_t block, std::uint32_t maxChunk = 1000000) {
  std::vector<Chunk> chunks;
  for (ChunkPlan plan(size, header, region, mode, block, maxChunk); !plan.Done();) {
    const Chunk chunk = plan.Next();
    chunks.push_back(chunk);
    plan.Advance(chunk);
    if (chunks.size() > 100) break;  // a plan that never ends fails below
  }
  return chunks;
}

struct PlanCase {
  const char* name;
  std::uint64_t size;
  std::uint32_t header, region;
  std::uint8_t mode;
  std::uint32_t block, maxChunk;
  // Each pair is one chunk's length and whether it is decrypted.
  std::vector<std::pair<std::uint64_t, bool>> expected;
};

TEST(ChunkPlanTest, CutsFilesAsTheCipherKindsNeed) {
  const std::vector<PlanCase> cases = {
      {"tea region one block-fraction past a full chunk", 2000000, 512, 1000005, Tea, 8, 1000000,
       {{512, false}, {1000000, true}, {0, true}, {999488, false}}},
      {"xor whole file rounds the last region chunk to 4", 100, 10, 23, Xor, 16, 1000000,
       {{10, false}, {20, true}, {70, false}}},
      {"xor short file decrypts to the last byte", 30, 10, 100, Xor, 16, 1000000, {{10, false}, {20, true}}},
      {"aes short file rounds to the block", 45, 0, 100, CryptoApi, 16, 1000000,
       {{0, false}, {32, true}, {13, false}}},
      {"zero region copies the file", 25, 5, 0, Tea, 8, 1000000, {{5, false}, {20, false}}},
      {"empty file has no chunks", 0, 512, 1000, Xor, 16, 1000000, {}},
      {"header zero never spins", 16, 0, 16, Tea, 8, 1000000, {{0, false}, {16, true}}},
      {"rest after the region comes in bounded chunks", 25, 0, 8, Tea, 8, 10,
       {{0, false}, {8, true}, {10, false}, {7, false}}},
      // 512 + 0xFFFFFFFF wraps to 511 in 32 bits, which would leave all of it plain.
      {"region end computed in 64 bits", 1000, 512, 0xFFFFFFFFu, Xor, 16, 1000000, {{512, false}, {488, true}}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chunks = Plan(c.size, c.header, c.region, c.mode, c.block, c.maxChunk);
    // The count check is fatal, so the indexing below never runs past either vector; a plan that
    // runs away shows up here as 101 chunks.
    ASSERT_EQ(chunks.size(), c.expected.size());
    for (std::size_t k = 0; k < chunks.size(); ++k) {
      EXPECT_EQ(chunks[k].length, c.expected[k].first) << "chunk " << k;
      EXPECT_EQ(chunks[k].decrypted, c.expected[k].second) << "chunk " << k;
    }
  }
}

TEST(ChunkPlanTest, DecryptedChunksStartOnTheGridAnchoredAtTheHeader) {
  std::uint64_t position = 0;
  for (ChunkPlan plan(3500000, 300, 3000000, Xor, 16, 1000000); !plan.Done();) {
    const Chunk chunk = plan.Next();
    if (chunk.decrypted) {
      // With header 300 and cap 1000000, each decrypted chunk must start at 300, 1000300, 2000300
      // and so on.
      EXPECT_EQ((position - 300) % 1000000, 0u);
    }
    position += chunk.length;
    plan.Advance(chunk);
  }
  // The lengths must add up to the file size.
  EXPECT_EQ(position, 3500000u);
}

}  // namespace

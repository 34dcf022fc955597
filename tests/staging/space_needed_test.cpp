/*
 * Checks SpaceNeeded on inputs described only by their size and allocated bytes, a region size and
 * whether the output is cloned. Each case gives an inclusive range the result must fall in, so the
 * estimate may vary within those bounds.
 */
#include "staging/space_needed.h"

#include <gtest/gtest.h>

namespace {

struct NeedCase {
  const char* name;
  std::uint64_t size;
  std::uint64_t allocated;
  std::uint64_t region;
  bool cloned;
  std::uint64_t atLeast;
  std::uint64_t atMost;
};

constexpr std::uint64_t kMB = 1000000;

class SpaceNeededTest : public testing::TestWithParam<NeedCase> {};

TEST_P(SpaceNeededTest, CountsTheBlocksTheOutputTakes) {
  const NeedCase& c = GetParam();
  platform::FileFacts input;
  input.size = c.size;
  input.allocated = c.allocated;
  const std::uint64_t needed = SpaceNeeded(input, c.region, c.cloned);
  EXPECT_GE(needed, c.atLeast);
  EXPECT_LE(needed, c.atMost);
}

// For example, "sparse" has 146000 MB of length but 4096 allocated bytes, so it must need at least
// its blocks plus the 8192-byte region and no more than 4 MB. "cloned" must need exactly the
// region.
INSTANTIATE_TEST_SUITE_P(
    Inputs, SpaceNeededTest,
    testing::Values(
        NeedCase{"solid", 10 * kMB, 10 * kMB + 4096, 8192, false, 10 * kMB, 10 * kMB},
        // Blocks reserved past the end are not copied.
        NeedCase{"preallocated_past_its_end", 10 * kMB, 50 * kMB, 8192, false, 10 * kMB, 10 * kMB},
        NeedCase{"sparse", 146000 * kMB, 4096, 8192, false, 4096 + 8192, 4 * kMB},
        // The region is written whole even where the input has no blocks.
        NeedCase{"sparse_region_too", 146000 * kMB, 0, 8192, false, 8192, 4 * kMB},
        NeedCase{"sparse_and_small", 100000, 4096, 8192, false, 4096 + 8192, 100000},
        NeedCase{"cloned", 40 * kMB, 40 * kMB, 8192, true, 8192, 8192},
        NeedCase{"empty", 0, 0, 0, false, 0, 0}),
    [](const testing::TestParamInfo<NeedCase>& info) { return std::string(info.param.name); });

}  // namespace

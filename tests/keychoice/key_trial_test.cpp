// Trying a key on the first bytes of a file, as key detection and the check
// of an earlier run's output do.
#include "keychoice/key_trial.h"

#include <gtest/gtest.h>

#include <vector>

#include "crypto/key_record.h"

namespace {

KeyRecord XorKey(std::uint32_t header) {
  KeyRecord key;
  key.mode = Xor;
  key.keyData.assign(16, 0x5A);
  key.variantKey.assign(16, 0);
  key.headerLength = header;
  key.regionLength = 65536;
  key.blockSize = 16;
  return key;
}

// A key's header may be longer than the sample tried (a key file given with
// "/b" may say so): the sample is all header, seen as it is, and nothing past
// it is read. Under the sanitizers the header chunk once read past the
// sample, for types whose end the check looks at.
TEST(KeyTrialTest, HeaderLongerThanTheSampleLeavesItAsItIs) {
  std::vector<std::uint8_t> photo(4096, 0x41);
  photo[0] = 0xFF;
  photo[1] = 0xD8;
  photo[2] = 0xFF;
  photo[3] = 0xE0;
  for (const std::uint32_t header : {4096U, 8192U, 999648U}) {
    EXPECT_TRUE(Passes(Trial(XorKey(header), photo, L"photo.jpg"))) << header;
  }
}

}  // namespace

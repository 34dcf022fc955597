#include "cleaner/key_file_location.h"

#include <gtest/gtest.h>

namespace {

struct LocationCase {
  const wchar_t* executable;
  std::vector<std::wstring> candidates;
};

TEST(KeyFileLocationTest, BesideTheProgramThenTheCurrentDirectory) {
  const LocationCase cases[] = {
      {L"/usr/bin/vaultmoth-cleaner", {L"/usr/bin/decoder.keys", L"decoder.keys"}},
      // At the root of a file system the program's directory is "/" itself.
      {L"/vmc", {L"/decoder.keys", L"decoder.keys"}},
      {L"vmc", {L"decoder.keys"}},
  };
  for (const LocationCase& c : cases) {
    EXPECT_EQ(KeyFileCandidates(c.executable), c.candidates) << c.executable;
  }
}

}  // namespace

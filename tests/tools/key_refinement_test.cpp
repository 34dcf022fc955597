// Carrying a seed key to the key bytes that make the files likeliest.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tools/keytool/recovery/key_refinement.h"

namespace {

// A database of file names: letters and slashes are its most frequent
// bytes, and an empty page is a run of zeros. Encrypted, the run shows the
// key itself; by byte shares alone each key byte would rather decrypt it
// as one of the frequent letters, split between them, than as zero.
TEST(KeyRefinementTest, ZeroRunInsideTextStaysZero) {
  const char* const words[] = {"usr", "share", "lib", "python3", "site-packages", "icons", "locale", "sys"};
  std::mt19937 random(7);
  std::string text;
  while (text.size() < 200000) {
    for (int depth = 0; depth < 4; ++depth) text += std::string("/") + words[random() % std::size(words)];
    text += '\n';
  }
  std::vector<std::uint8_t> file(text.begin(), text.begin() + 200000);
  // Empty pages that the region starts and ends inside: zeros are frequent,
  // but less than letters.
  std::fill(file.begin() + 368, file.begin() + 432 + 4096 + 64, 0);
  for (std::size_t p = 8192; p < file.size(); p += 4096) std::fill(file.begin() + p, file.begin() + p + 64, 0);
  const XorLayout used{432, 432 + 4096, false};
  PhaseKey key;
  for (std::uint8_t& b : key) b = static_cast<std::uint8_t>(random());
  for (std::uint64_t p = used.header; p < used.end; ++p) file[p] ^= key[p % 16];

  RefinementInput input;
  input.files = {file};
  input.signatures = {nullptr};
  input.known = {{}};
  input.maxHeader = 1024;
  input.excludedHeaders.assign(input.maxHeader + 1, false);
  input.closeness = 10;
  const RefinedKey refined = RefineKey(input, key);
  EXPECT_EQ(refined.key, key);
  EXPECT_EQ(refined.search.layout, used);
}

}  // namespace

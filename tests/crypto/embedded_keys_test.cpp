/*
 * Checks the key container kept as raw resource 201. It is unscrambled with UnscrambleKeyData and
 * loaded into a KeySet with LoadKeyContainer. The number of keys must match the number of
 * non-comment lines in data/keys.txt in the source tree. The built program must contain the
 * scrambled resource bytes and none of the plain key bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "crypto/key_container.h"
#include "crypto/key_scrambling.h"
#include "platform/resource.h"
#include "support/run_log_capture.h"
#include "support/temp_dir.h"

namespace {

constexpr std::uint32_t kKeyResource = 201;

// Counts lines with non-blank text before any '#': a line of "  # note" counts 0, and "x # y"
// counts 1.
std::size_t KeyLinesInList() {
  std::ifstream in(std::string(VAULTMOTH_SOURCE_DIR) + "/data/keys.txt");
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    count += line.find_first_not_of(" \t\r") != std::string::npos;
  }
  return count;
}

// Returns an empty set if the resource is missing. UnscrambleKeyData gets a writable copy rather
// than the resource view.
KeySet LoadEmbedded() {
  const auto resource = platform::FindRawResource(kKeyResource);
  if (!resource) return {};
  std::vector<std::uint8_t> copy(resource->begin(), resource->end());
  UnscrambleKeyData(copy.data(), copy.size());
  KeySet keys;
  EXPECT_TRUE(LoadKeyContainer(keys, copy.data(), copy.size()));
  return keys;
}

// The load must log nothing, give at least 12 keys, and include at least one key of each of the
// three modes.
TEST(EmbeddedKeysTest, ResourceLoadsIntoTheFullKeySet) {
  RunLogCapture log;
  ASSERT_TRUE(platform::FindRawResource(kKeyResource).has_value());
  const KeySet keys = LoadEmbedded();
  EXPECT_GE(keys.size(), 12u);
  EXPECT_EQ(keys.size(), KeyLinesInList());
  EXPECT_TRUE(log.Bodies().empty());
  for (const std::uint8_t mode : {std::uint8_t{Xor}, std::uint8_t{Tea}, std::uint8_t{CryptoApi}}) {
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [mode](const auto& k) { return k->mode == mode; }));
  }
}

// Of the neighbouring resource numbers, only 201 exists.
TEST(EmbeddedKeysTest, OtherResourceNumbersAreAbsent) {
  EXPECT_FALSE(platform::FindRawResource(200).has_value());
  EXPECT_FALSE(platform::FindRawResource(202).has_value());
}

// The program carries the container, and only in scrambled form: no key
// appears in plain.
TEST(EmbeddedKeysTest, ProgramCarriesOnlyTheScrambledContainer) {
  RunLogCapture log;
  const KeySet keys = LoadEmbedded();
  ASSERT_FALSE(keys.empty());
  // The cleaner executable is read as raw bytes. The scrambled resource must appear in it, but no
  // key's keyData bytes may appear in it.
  const std::string program = ReadBytes(VAULTMOTH_CLEANER_EXE);
  const auto resource = platform::FindRawResource(kKeyResource);
  EXPECT_NE(program.find(std::string(resource->begin(), resource->end())), std::string::npos);
  for (const auto& key : keys) {
    const std::string plain(key->keyData.begin(), key->keyData.end());
    EXPECT_EQ(program.find(plain), std::string::npos) << "key " << &key - &keys[0];
  }
}

}  // namespace

// Settling a region's end by checksums: where the region reaches the
// longest file's end, an end there and a region that goes on decrypt every
// file alike, and only the second says what the files tell.
#include <gtest/gtest.h>

#include <random>

#include "support/sample_documents.h"
#include "tools/keytool/recovery/checksum_settling.h"

namespace {

TEST(ChecksumSettlingTest, EndAtTheLongestFilesEndIsSettledAsOpen) {
  constexpr std::uint64_t kHeader = 100;
  const std::string plain = PngImage(20000, 3);
  std::mt19937 random(11);
  PhaseKey key;
  for (std::uint8_t& b : key) b = static_cast<std::uint8_t>(random() | 1);
  EncryptedFile file{{plain.begin(), plain.end()}, L"image.png"};
  for (std::uint64_t p = kHeader; p < file.bytes.size(); ++p) file.bytes[p] ^= key[p % 16];
  const std::vector<EncryptedFile> files = {file};
  const std::uint64_t longest = file.bytes.size();

  RefinementInput input;
  input.files = {files[0].bytes};
  input.signatures = {SignatureOf(files[0])};
  input.known = {{}};
  input.maxHeader = 1000;
  input.closeness = 10;
  const ChecksumSettling settling(files, input, longest, 10);

  // The bytes could not tell an end among the image's last chunks.
  LayoutSearch search;
  search.layout = {kHeader, longest - 40, false};
  search.closeEnds = {longest - 200, longest};
  search.endMargin = 0;
  const std::optional<Settlement> settled = settling.SettleEnd(key, search, 0);
  ASSERT_TRUE(settled.has_value());
  EXPECT_TRUE(settled->search.layout.open);
  EXPECT_EQ(settled->search.layout.header, kHeader);
}

}  // namespace

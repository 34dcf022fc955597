// Settling a region's end by checksums and coded data: among ends the bytes
// cannot tell apart, the one under which every PNG chunk or JPEG scan holds.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>

#include "support/jpeg_image.h"
#include "support/sample_documents.h"
#include "tools/keytool/recovery/checksum_settling.h"

namespace {

// An image encrypted over [header, end) with a random key, and the
// settling that weighs it.
class EncryptedImage {
 public:
  EncryptedImage(std::uint64_t header, std::uint64_t end, unsigned seed, int zeroKeyByteAt = -1)
      : EncryptedImage(PngImage(20000, seed), L"image.png", header, end, seed, zeroKeyByteAt) {}
  EncryptedImage(const std::string& plain, const std::wstring& name, std::uint64_t header, std::uint64_t end,
                 unsigned seed, int zeroKeyByteAt = -1) {
    std::mt19937 random(seed);
    for (std::uint8_t& b : key_) b = static_cast<std::uint8_t>(random() | 1);
    if (zeroKeyByteAt >= 0) key_[static_cast<std::size_t>(zeroKeyByteAt)] = 0;
    EncryptedFile file{{plain.begin(), plain.end()}, name};
    for (std::uint64_t p = header; p < std::min<std::uint64_t>(end, file.bytes.size()); ++p) {
      file.bytes[p] ^= key_[p % 16];
    }
    files_ = {file};
    input_.files = {files_[0].bytes};
    input_.signatures = {SignatureOf(files_[0])};
    input_.known = {{}};
    input_.maxHeader = 1000;
    input_.closeness = 10;
    settling_ = std::make_unique<ChecksumSettling>(files_, input_, Size(), 10);
  }

  std::uint64_t Size() const { return files_[0].bytes.size(); }
  const PhaseKey& Key() const { return key_; }

  // The key settled from `start` when the bytes settled `layout`'s edges.
  std::optional<PhaseKey> SettledKey(const PhaseKey& start, const XorLayout& layout) const {
    LayoutSearch search;
    search.layout = layout;
    search.headerMargin = search.endMargin = std::numeric_limits<double>::infinity();
    const std::optional<Settlement> settled = settling_->SettleStart(start, search, false);
    if (!settled) return std::nullopt;
    return settled->key;
  }

  // The end settled when the bytes left `layout` with ends from `low` to `high`
  // about as likely.
  std::optional<XorLayout> SettledEnd(const XorLayout& layout, std::uint64_t low, std::uint64_t high) const {
    LayoutSearch search;
    search.layout = layout;
    search.closeEnds = {low, high};
    search.endMargin = 0;
    const std::optional<Settlement> settled = settling_->SettleEnd(key_, search, 0);
    if (!settled) return std::nullopt;
    return settled->search.layout;
  }

 private:
  PhaseKey key_{};
  std::vector<EncryptedFile> files_;
  RefinementInput input_;
  std::unique_ptr<ChecksumSettling> settling_;
};

// An end at the longest file's end and a region that goes on decrypt every
// file alike; only the second says what the files tell.
TEST(ChecksumSettlingTest, EndAtTheLongestFilesEndIsSettledAsOpen) {
  const EncryptedImage image(100, ~std::uint64_t{0}, 3);
  const std::optional<XorLayout> settled =
      image.SettledEnd({100, image.Size() - 40, false}, image.Size() - 200, image.Size());
  ASSERT_TRUE(settled.has_value());
  EXPECT_TRUE(settled->open);
  EXPECT_EQ(settled->header, 100u);
}

// The key byte just before the header is 0, so the header a byte early
// decrypts alike; only the real header's grid of 4-byte steps holds the end.
TEST(ChecksumSettlingTest, EndIsWeighedOnTheGridOfEveryHeaderThatDecryptsAlike) {
  constexpr std::uint64_t kHeader = 100;
  constexpr std::uint64_t kEnd = kHeader + 4100;  // a key byte other than 0 before the end
  const EncryptedImage image(kHeader, kEnd, 4, (kHeader - 1) % 16);
  const std::optional<XorLayout> settled = image.SettledEnd({kHeader - 1, kEnd - 1, false}, kEnd - 40, kEnd + 40);
  ASSERT_TRUE(settled.has_value());
  EXPECT_EQ(settled->header, kHeader);
  EXPECT_EQ(settled->end, kEnd);
  EXPECT_FALSE(settled->open);
}

// No checksum reaches the ends weighed, but every end inside the image
// garbles the end of its last scan: the region goes on.
TEST(ChecksumSettlingTest, EndInsideCodedImageDataIsSettledByTheScans) {
  const EncryptedImage image(ProgressiveJpegImage(256, 192, true, 5), L"photo.jpg", 100, ~std::uint64_t{0}, 6);
  const std::optional<XorLayout> settled =
      image.SettledEnd({100, image.Size() - 600, false}, image.Size() - 1000, image.Size());
  ASSERT_TRUE(settled.has_value());
  EXPECT_TRUE(settled->open);
}

// One long scan, no restart markers: an end a step or a few off garbles a
// few bytes, and decoding falls back into step, often on to the scan's end.
// Ends beyond the close ones the bytes put behind; the close ones alone,
// decoded to the end of the scan, break.
TEST(ChecksumSettlingTest, CloseEndsInsideALongScanAreDecodedToItsEnd) {
  const std::string jpeg = JpegImage({2048, 2048, false, false, 0}, 9);
  int settled = 0;
  for (const std::uint64_t end : {140004u, 150008u, 160012u, 170016u}) {
    SCOPED_TRACE(end);
    ASSERT_LT(end + 4, jpeg.size() / 2);
    const EncryptedImage image(jpeg, L"photo.jpg", 100, end, 10);
    const std::optional<XorLayout> found = image.SettledEnd({100, end, false}, end - 4, end + 4);
    if (!found) continue;
    EXPECT_EQ(found->end, end);
    ++settled;
  }
  EXPECT_GE(settled, 3);
}

// The bytes leave thousands of ends inside the scans of a large image
// alike. Decoding each a little way past the ends weighed breaks all but a
// few next to the right one, which fall back into step; decoded to the end
// of the image, those few break too. Each choice decodes from a point
// inside a scan that an earlier one left, or the image would be too large
// to weigh by.
TEST(ChecksumSettlingTest, EndsLeftAlikeInsideLongScansAreToldByTheFewThatHold) {
  const std::string jpeg = ProgressiveJpegImage(1024, 1024, true, 11);
  for (const std::uint64_t tenth : {4, 6}) {
    const std::uint64_t end = 100 + jpeg.size() * tenth / 40 * 4;
    SCOPED_TRACE(end);
    const EncryptedImage image(jpeg, L"photo.jpg", 100, end, 12);
    const std::optional<XorLayout> found = image.SettledEnd({100, end, false}, end - 3000, end + 3000);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->end, end);
  }
}

// Every other byte of the key XORed with one value reads text of two-byte
// characters (spaces) or tables of small 16-bit numbers (0xFF and 0x00 high
// bytes) about as well as the key; the archive's checksums tell them apart.
TEST(ChecksumSettlingTest, KeyWithEveryOtherByteFlippedIsSettledByTheChecksums) {
  const EncryptedImage archive(ZipArchive(20000, 13), L"report.docx", 100, 12000, 14);
  for (const std::uint8_t flip : {0x20, 0xFF}) {
    for (std::size_t parity = 0; parity < 2; ++parity) {
      SCOPED_TRACE(testing::Message() << "flip " << int{flip} << " parity " << parity);
      PhaseKey start = archive.Key();
      for (std::size_t r = parity; r < 16; r += 2) start[r] ^= flip;
      const std::optional<PhaseKey> settled = archive.SettledKey(start, {100, 12000, false});
      ASSERT_TRUE(settled.has_value());
      EXPECT_EQ(*settled, archive.Key());
    }
  }
}

// The region ends where a database cell starts, after the text of the
// cell before it. Ends a few steps early garble only text, which no page
// check sees, so every page holds under them as under the right end; the
// text itself rules them out, and the check settles among the rest.
TEST(ChecksumSettlingTest, EndsTheTextRulesOutDoNotStandInTheWay) {
  const std::string database = SqliteDatabase(20000, 7);
  constexpr std::uint64_t kPage = 4096;  // the second, a leaf page of text records
  const auto pointer = [&](std::uint64_t cell) {
    return kPage + (static_cast<std::uint8_t>(database[kPage + 8 + 2 * cell]) << 8 |
                    static_cast<std::uint8_t>(database[kPage + 9 + 2 * cell]));
  };
  const std::uint64_t end = pointer(0);  // the last cell in the page, after another's text
  ASSERT_GT(end, pointer(1));
  const std::uint64_t header = 100 + (end - 100) % 4;
  const EncryptedImage image(database, L"packages.sqlite", header, end, 8);
  const std::optional<XorLayout> settled = image.SettledEnd({header, end, false}, end, end + 8);
  ASSERT_TRUE(settled.has_value());
  EXPECT_EQ(settled->end, end);
}

}  // namespace

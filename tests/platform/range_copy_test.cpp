/*
 * Tests two copiers, CopyFileRange and CopyThroughBuffer, which both copy count bytes from one
 * handle's current position to another's and advance both positions by the amount copied. Each
 * call returns RangeCopy::Done, ReadFailed or WriteFailed. The RangeCopyTest cases run against
 * both copiers. The sparse cases run against CopyFileRange alone and check that holes stay holes
 * and still replace any bytes the target already held.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

using Copier = platform::RangeCopy (*)(const platform::FileHandle&, const platform::FileHandle&, std::uint64_t);

// The name labels the parameter, and copy is the function under test.
struct CopierCase {
  const char* name;
  Copier copy;
};

class FilesInTempDir : public testing::Test {
 protected:
  // Opens a file under the temporary folder, passing access and disposition through to OpenFile
  // unchanged.
  platform::FileHandle Open(const std::string& name, std::uint32_t access, int disposition) {
    return platform::OpenFile(platform::FromNative((dir_ / name).string()), access, disposition);
  }
  TempDir dir_;
};

class RangeCopyTest : public FilesInTempDir, public testing::WithParamInterface<CopierCase> {};

// 2^32 = 4294967296; offsets above it need more than 32 bits.
constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

// Byte i is (7i + i/251) mod 256. The i/251 term drifts by 1 or 2 every 256 bytes, so a copy
// shifted by a multiple of 256 would not match by chance.
std::string PatternOf(std::size_t length) {
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(i * 7 + i / 251);
  return text;
}

// Offsets past 4 GiB on both sides (sparse files cost nothing) and a length
// that is not a multiple of the fallback's buffer.
TEST_P(RangeCopyTest, CopiesExactlyFromBothPositionsPastFourGiB) {
  // 300013 bytes, which is not a multiple of the fallback's buffer.
  const std::string pattern = PatternOf(300000 + 13);
  platform::FileHandle from = Open("from", platform::kAccessRead | platform::kAccessWrite, platform::kCreateNew);
  platform::FileHandle to = Open("to", platform::kAccessRead | platform::kAccessWrite, platform::kCreateNew);
  ASSERT_TRUE(from.IsOpen() && to.IsOpen());
  // pwrite leaves the file position where it was; the position is then set to 5 bytes into the
  // pattern, so the copy starts there.
  const off_t source = static_cast<off_t>(kFourGiB + 90);
  ASSERT_EQ(::pwrite(from.Native(), pattern.data(), pattern.size(), source), static_cast<ssize_t>(pattern.size()));
  ASSERT_EQ(platform::SetFilePointer(from, source + 5, platform::kSeekBegin), static_cast<std::uint64_t>(source + 5));
  // The target starts at a different offset above 4 GiB, so the copier cannot be reusing the
  // source offset.
  ASSERT_EQ(platform::SetFilePointer(to, kFourGiB + 7, platform::kSeekBegin), kFourGiB + 7);

  // 300008 bytes, which ends exactly at the pattern's last byte.
  const std::uint64_t count = pattern.size() - 5;
  ASSERT_EQ(GetParam().copy(from, to, count), platform::RangeCopy::Done);

  // Both positions must move by exactly count: the source ends at 2^32 + 90 + 300013.
  EXPECT_EQ(platform::SetFilePointer(from, 0, platform::kSeekCurrent), source + pattern.size());
  EXPECT_EQ(platform::SetFilePointer(to, 0, platform::kSeekCurrent), kFourGiB + 7 + count);
  // Asks for one byte more than count. The read returns count only if nothing was written past the
  // copied range.
  std::string copied(count + 1, '\0');
  ASSERT_EQ(::pread(to.Native(), copied.data(), copied.size(), static_cast<off_t>(kFourGiB + 7)),
            static_cast<ssize_t>(count));
  copied.resize(count);
  EXPECT_TRUE(copied == pattern.substr(5));
}

TEST_P(RangeCopyTest, SourceEndingEarlyIsAReadFailure) {
  // Five bytes in the file against six requested.
  WriteBytes(dir_ / "from", "short");
  platform::FileHandle from = Open("from", platform::kAccessRead, platform::kOpenExisting);
  platform::FileHandle to = Open("to", platform::kAccessWrite, platform::kCreateNew);
  EXPECT_EQ(GetParam().copy(from, to, 6), platform::RangeCopy::ReadFailed);
}

TEST_P(RangeCopyTest, UnwritableTargetIsAWriteFailure) {
  WriteBytes(dir_ / "from", PatternOf(1000));
  WriteBytes(dir_ / "to", "");
  platform::FileHandle from = Open("from", platform::kAccessRead, platform::kOpenExisting);
  // A target opened read-only makes the copier fail on writing.
  platform::FileHandle to = Open("to", platform::kAccessRead, platform::kOpenExisting);
  EXPECT_EQ(GetParam().copy(from, to, 1000), platform::RangeCopy::WriteFailed);
}

// Data, a hole, data and a hole up to the end, 3 MiB long with 128 KiB of data.
class SparseCopyTest : public FilesInTempDir {
 protected:
  // 3145728 bytes.
  static constexpr std::uint64_t kSize = 3u << 20;
  void SetUp() override {
    // Two 64 KiB runs, at 0 and at 1 MiB + 64 KiB = 1114112, with holes between and after them.
    const std::string data = PatternOf(64 << 10);
    from_ = Open("from", platform::kAccessRead | platform::kAccessWrite, platform::kCreateNew);
    ASSERT_TRUE(from_.IsOpen());
    ASSERT_EQ(::pwrite(from_.Native(), data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
    ASSERT_EQ(::pwrite(from_.Native(), data.data(), data.size(), (1 << 20) + (64 << 10)),
              static_cast<ssize_t>(data.size()));
    // Extending to 3 MiB leaves a hole at the end that holds no data block.
    ASSERT_EQ(::ftruncate(from_.Native(), kSize), 0);
  }
  static std::uint64_t Blocks(const std::filesystem::path& file) {
    struct stat st{};
    // st_blocks counts 512-byte units. A failed stat gives all ones, so the size check below
    // fails.
    return ::stat(file.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) : ~std::uint64_t{0};
  }
  platform::FileHandle from_;
};

TEST_F(SparseCopyTest, HolesStayHolesAndATrailingHoleKeepsTheLength) {
  platform::FileHandle to = Open("to", platform::kAccessRead | platform::kAccessWrite, platform::kCreateNew);
  ASSERT_EQ(platform::CopyFileRange(from_, to, kSize), platform::RangeCopy::Done);
  EXPECT_EQ(platform::SetFilePointer(from_, 0, platform::kSeekCurrent), kSize);
  EXPECT_EQ(platform::SetFilePointer(to, 0, platform::kSeekCurrent), kSize);
  EXPECT_TRUE(ReadBytes(dir_ / "to") == ReadBytes(dir_ / "from"));
  // Less than 786432 bytes allocated, against 131072 bytes of real data.
  EXPECT_LT(Blocks(dir_ / "to") * 512, kSize / 4) << "the holes were written out";
}

// Where the target has bytes already, a hole of the source must replace them.
TEST_F(SparseCopyTest, HolesOverwriteWhatTheTargetHeld) {
  // Fills the target with 3 MiB of 'x', so every byte that a hole leaves untouched would show.
  WriteBytes(dir_ / "to", std::string(kSize, 'x'));
  platform::FileHandle to = Open("to", platform::kAccessRead | platform::kAccessWrite, platform::kOpenExisting);
  ASSERT_EQ(platform::CopyFileRange(from_, to, kSize), platform::RangeCopy::Done);
  EXPECT_TRUE(ReadBytes(dir_ / "to") == ReadBytes(dir_ / "from"));
}

// A source cut short inside its last hole fails as one cut short inside data does.
TEST_F(SparseCopyTest, SourceEndingInsideTheRangeIsAReadFailure) {
  platform::FileHandle to = Open("to", platform::kAccessWrite, platform::kCreateNew);
  // One byte more than the source holds, so the range ends just past the trailing hole.
  EXPECT_EQ(platform::CopyFileRange(from_, to, kSize + 1), platform::RangeCopy::ReadFailed);
}

// Runs each RangeCopyTest case once with each copier, named "kernel" and "buffer".
INSTANTIATE_TEST_SUITE_P(BothWays, RangeCopyTest,
                         testing::Values(CopierCase{"kernel", platform::CopyFileRange},
                                         CopierCase{"buffer", platform::CopyThroughBuffer}),
                         [](const testing::TestParamInfo<CopierCase>& info) { return std::string(info.param.name); });

}  // namespace

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

using Copier = platform::RangeCopy (*)(const platform::FileHandle&, const platform::FileHandle&, std::uint64_t);

struct CopierCase {
  const char* name;
  Copier copy;
};

class RangeCopyTest : public testing::TestWithParam<CopierCase> {
 protected:
  platform::FileHandle Open(const std::string& name, std::uint32_t access, int disposition) {
    return platform::OpenFile(platform::FromNative((dir_ / name).string()), access, disposition);
  }
  TempDir dir_;
};

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

std::string PatternOf(std::size_t length) {
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(i * 7 + i / 251);
  return text;
}

// Offsets past 4 GiB on both sides (sparse files cost nothing) and a length
// that is not a multiple of the fallback's buffer.
TEST_P(RangeCopyTest, CopiesExactlyFromBothPositionsPastFourGiB) {
  const std::string pattern = PatternOf(300000 + 13);
  platform::FileHandle from = Open("from", platform::kAccessRead | platform::kAccessWrite, platform::kCreateNew);
  platform::FileHandle to = Open("to", platform::kAccessRead | platform::kAccessWrite, platform::kCreateNew);
  ASSERT_TRUE(from.IsOpen() && to.IsOpen());
  const off_t source = static_cast<off_t>(kFourGiB + 90);
  ASSERT_EQ(::pwrite(from.Native(), pattern.data(), pattern.size(), source), static_cast<ssize_t>(pattern.size()));
  ASSERT_EQ(platform::SetFilePointer(from, source + 5, platform::kSeekBegin), static_cast<std::uint64_t>(source + 5));
  ASSERT_EQ(platform::SetFilePointer(to, kFourGiB + 7, platform::kSeekBegin), kFourGiB + 7);

  const std::uint64_t count = pattern.size() - 5;
  ASSERT_EQ(GetParam().copy(from, to, count), platform::RangeCopy::Done);

  EXPECT_EQ(platform::SetFilePointer(from, 0, platform::kSeekCurrent), source + pattern.size());
  EXPECT_EQ(platform::SetFilePointer(to, 0, platform::kSeekCurrent), kFourGiB + 7 + count);
  std::string copied(count + 1, '\0');
  ASSERT_EQ(::pread(to.Native(), copied.data(), copied.size(), static_cast<off_t>(kFourGiB + 7)),
            static_cast<ssize_t>(count));
  copied.resize(count);
  EXPECT_TRUE(copied == pattern.substr(5));
}

TEST_P(RangeCopyTest, SourceEndingEarlyIsAReadFailure) {
  WriteBytes(dir_ / "from", "short");
  platform::FileHandle from = Open("from", platform::kAccessRead, platform::kOpenExisting);
  platform::FileHandle to = Open("to", platform::kAccessWrite, platform::kCreateNew);
  EXPECT_EQ(GetParam().copy(from, to, 6), platform::RangeCopy::ReadFailed);
}

TEST_P(RangeCopyTest, UnwritableTargetIsAWriteFailure) {
  WriteBytes(dir_ / "from", PatternOf(1000));
  WriteBytes(dir_ / "to", "");
  platform::FileHandle from = Open("from", platform::kAccessRead, platform::kOpenExisting);
  platform::FileHandle to = Open("to", platform::kAccessRead, platform::kOpenExisting);
  EXPECT_EQ(GetParam().copy(from, to, 1000), platform::RangeCopy::WriteFailed);
}

INSTANTIATE_TEST_SUITE_P(BothWays, RangeCopyTest,
                         testing::Values(CopierCase{"kernel", platform::CopyFileRange},
                                         CopierCase{"buffer", platform::CopyThroughBuffer}),
                         [](const testing::TestParamInfo<CopierCase>& info) { return std::string(info.param.name); });

}  // namespace

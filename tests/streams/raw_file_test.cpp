/*
 * Exercises RawFile, a file stream built from a size limit and an OpenRequest of wide path and
 * mode, through its read, write, seek, copy and error-recording calls. Each test works in a fresh
 * TempDir held by the fixture, and Write and WriteUnstaged are put through the same checks by a
 * member-pointer parameter. The recorded error is sticky: the first nonzero code is kept, while a
 * refusal by the size limit or by PokeAt leaves it at zero. Opening anything but a regular file,
 * including links, FIFOs, folders and devices, reports OpenFailed.
 */
#include "streams/raw_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

std::wstring Wide(const std::filesystem::path& path) { return platform::FromNative(path.string()); }

class RawFileTest : public testing::Test {
 protected:
  // The wide path is stored in the fixture member paths_ rather than a local, so the characters
  // handed to OpenRequest by c_str() are not those of a string destroyed when this function
  // returns.
  RawFile Open(const std::string& name, FileMode mode, std::uint64_t limit = kNoSizeLimit) {
    paths_.push_back(Wide(dir_ / name));
    return RawFile(limit, OpenRequest{paths_.back().c_str(), mode});
  }
  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }

  TempDir dir_;
  std::vector<std::wstring> paths_;
};

TEST_F(RawFileTest, MissingFileKeepsOpenFailedForEveryLaterCall) {
  RawFile file = Open("missing", ReadOnly);
  EXPECT_EQ(file.GetError(), streams::OpenFailed);
  char buffer[4];
  EXPECT_EQ(file.Read(buffer, sizeof buffer), -1);
  // After a failed open, reads and seeks fail as well, and GetError still holds OpenFailed rather
  // than a later code.
  EXPECT_EQ(file.Seek(0, streams::Begin), streams::kSeekFailed);
  EXPECT_EQ(file.GetError(), streams::OpenFailed);
}

TEST_F(RawFileTest, ZeroLengthFileReadsNothingWithoutError) {
  WriteBytes(Path("empty"), "");
  RawFile file = Open("empty", ReadOnly);
  ASSERT_EQ(file.GetError(), 0);
  EXPECT_EQ(file.GetSize(), 0u);
  char buffer[4];
  EXPECT_EQ(file.Read(buffer, 0), 0);
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(file.GetError(), 0);
}

TEST_F(RawFileTest, ReadsAndTracksPositionToTheEnd) {
  WriteBytes(Path("data"), "abcdef");
  RawFile file = Open("data", ReadOnly);
  char buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, 4), 4);
  // Asks for 4 bytes when only 2 remain: the short count of 2, not an error, marks the end, and
  // the position stops at 6.
  EXPECT_EQ(file.Read(buffer + 4, 4), 2);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  EXPECT_EQ(file.GetPosition(), 6u);
}

TEST_F(RawFileTest, CreateTruncatesAnExistingFile) {
  WriteBytes(Path("old"), "previous content");
  {
    RawFile file = Open("old", Create);
    ASSERT_EQ(file.GetError(), 0);
    EXPECT_EQ(file.GetSize(), 0u);
  }
  EXPECT_EQ(ReadBytes(Path("old")), "");
}

// Both ways of writing make the same checks and keep the same books.
struct WriteKind {
  const char* name;
  // Points to a RawFile member that takes data and a 32-bit count and returns the count written or
  // -1, so one test body drives either way of writing.
  std::int32_t (RawFile::*write)(const void*, std::uint32_t);
};

class RawFileWrite : public RawFileTest, public testing::WithParamInterface<WriteKind> {
 protected:
  std::int32_t Write(RawFile& file, const std::string& bytes) {
    return (file.*GetParam().write)(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
};

INSTANTIATE_TEST_SUITE_P(Kinds, RawFileWrite,
                         testing::Values(WriteKind{"Staged", &RawFile::Write},
                                         WriteKind{"Unstaged", &RawFile::WriteUnstaged}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RawFileWrite, OnReadOnlyFileFailsAndStaysFailed) {
  WriteBytes(Path("data"), "abc");
  RawFile file = Open("data", ReadOnly);
  EXPECT_EQ(Write(file, "x"), -1);
  EXPECT_EQ(file.GetError(), streams::WriteFailed);
  EXPECT_EQ(Write(file, "x"), -1);
  EXPECT_EQ(file.GetError(), streams::WriteFailed);
  EXPECT_EQ(ReadBytes(Path("data")), "abc");
}

// The limit is 0xFFFFFFFF bytes. From position limit-2, a 4-byte write would end 2 bytes past it,
// so it returns -1 and leaves position and error unchanged. A 2-byte write ends exactly at the
// limit and succeeds, and a seek to limit+1 is refused just as quietly.
TEST_P(RawFileWrite, PastSizeLimitFailsWithoutRecordingAnError) {
  constexpr std::uint64_t kLimit = 0xFFFFFFFFull;
  RawFile file = Open("log", Create, kLimit);
  ASSERT_EQ(file.Seek(static_cast<std::int64_t>(kLimit - 2), streams::Begin), kLimit - 2);
  EXPECT_EQ(Write(file, "abcd"), -1);
  EXPECT_EQ(file.GetError(), 0);
  EXPECT_EQ(file.GetPosition(), kLimit - 2);
  EXPECT_EQ(Write(file, "ab"), 2);
  EXPECT_EQ(file.GetSize(), kLimit);
  EXPECT_EQ(file.Seek(static_cast<std::int64_t>(kLimit + 1), streams::Begin), streams::kSeekFailed);
  EXPECT_EQ(file.GetError(), 0);
}

// After "head", a seek back to 2 makes the 1000000-byte write overwrite "ad" and extend the file.
// The result is "he" plus the block, with position and size both 1000002.
TEST_P(RawFileWrite, LandsWholeAfterASeekAndMovesPositionAndSize) {
  RawFile file = Open("out", Create);
  const std::string large(1000000, 'L');
  ASSERT_EQ(Write(file, "head"), 4);
  ASSERT_EQ(file.Seek(2, streams::Begin), 2u);
  EXPECT_EQ(Write(file, large), 1000000);
  EXPECT_EQ(file.GetPosition(), 1000002u);
  EXPECT_EQ(file.GetSize(), 1000002u);
  EXPECT_EQ(ReadBytes(Path("out")), "he" + large);
}

// A 4096-byte write leaves HasLargeStagingBuffer false, and the next one, of 4097 bytes, turns it
// true. The final content shows that bytes written before and after the switch land in order.
TEST_F(RawFileTest, LargeStagingBufferOnlyAfterAWriteAboveTheSmallArea) {
  RawFile file = Open("out", Create);
  const std::string small(4096, 's');
  const std::string large(70000, 'L');
  EXPECT_EQ(file.Write(small.data(), 4096), 4096);
  EXPECT_FALSE(file.HasLargeStagingBuffer());
  EXPECT_EQ(file.Write(large.data(), 4097), 4097);
  EXPECT_TRUE(file.HasLargeStagingBuffer());
  EXPECT_EQ(file.Write(large.data(), 70000), 70000);
  EXPECT_EQ(file.GetSize(), 4096u + 4097u + 70000u);
  EXPECT_EQ(ReadBytes(Path("out")), small + large.substr(0, 4097) + large);
}

TEST_F(RawFileTest, OffsetsBeyondFourGigabytes) {
  // 0x140000000 is above 2^32, so an offset cut to 32 bits would point elsewhere. The byte is
  // written after a seek far past the end, then the file is reopened read-only to check the size
  // and ReadAt at that offset.
  constexpr std::uint64_t kFar = 0x140000000ull;
  {
    RawFile file = Open("sparse", Create);
    ASSERT_EQ(file.Seek(static_cast<std::int64_t>(kFar), streams::Begin), kFar);
    ASSERT_EQ(file.Write("z", 1), 1);
    EXPECT_EQ(file.GetSize(), kFar + 1);
  }
  RawFile file = Open("sparse", ReadOnly);
  EXPECT_EQ(file.GetSize(), kFar + 1);
  char byte = 0;
  EXPECT_EQ(file.ReadAt(&byte, 1, kFar), 1);
  EXPECT_EQ(byte, 'z');
}

// A name that is not valid UTF-8 reaches the file system byte for byte.
TEST_F(RawFileTest, UndecodableNameCreatesThatExactName) {
  const std::string native = (dir_.path() / "bad\xFF\x80name").string();
  // The file is then read back through the native byte path, which proves that FromNative and the
  // open carry the invalid bytes through unchanged.
  const std::wstring wide = platform::FromNative(native);
  {
    RawFile file(kNoSizeLimit, OpenRequest{wide.c_str(), Create});
    ASSERT_EQ(file.GetError(), 0);
    ASSERT_EQ(file.Write("data", 4), 4);
  }
  EXPECT_EQ(ReadBytes(native), "data");
  RawFile again(kNoSizeLimit, OpenRequest{wide.c_str(), ReadOnly});
  EXPECT_EQ(again.GetError(), 0);
  EXPECT_EQ(again.GetSize(), 4u);
}

// result is what Seek must return and error what GetError must hold afterwards. origin is a plain
// integer so that an out-of-range value such as 3 can be passed.
struct SeekCase {
  const char* name;
  FileMode mode;
  std::int64_t offset;
  std::int32_t origin;
  std::uint64_t result;
  std::int32_t error;
};
void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }

class RawFileSeek : public RawFileTest, public testing::WithParamInterface<SeekCase> {};

TEST_P(RawFileSeek, ResultAndRecordedError) {
  const SeekCase& c = GetParam();
  WriteBytes(Path("data"), "0123456789");
  RawFile file = Open("data", c.mode);
  // Create truncates the 10 bytes just written, so they are written again through the stream to
  // give both modes the same 10-byte file.
  if (c.mode == Create) {
    ASSERT_EQ(file.Write("0123456789", 10), 10);
  }
  const std::uint64_t size = file.GetSize();
  EXPECT_EQ(file.Seek(c.offset, c.origin), c.result);
  EXPECT_EQ(file.GetError(), c.error);
  EXPECT_EQ(file.GetSize(), size);
  char byte;
  // The following Read fails exactly when the seek recorded an error, so a failed seek must also
  // leave the stream unusable.
  EXPECT_EQ(file.Read(&byte, 1) < 0, c.error != 0);
}

// On 10 bytes, End with -4 gives 6. A seek to 11 is refused with ReadFailed on a read-only file
// but allowed on a created one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawFileSeek,
    testing::Values(SeekCase{"PastEndOfReadOnly", ReadOnly, 11, streams::Begin, streams::kSeekFailed, streams::ReadFailed},
                    SeekCase{"ToEndOfReadOnly", ReadOnly, 0, streams::End, 10, 0},
                    SeekCase{"BackFromEnd", ReadOnly, -4, streams::End, 6, 0},
                    SeekCase{"PastEndOfCreated", Create, 11, streams::Begin, 11, 0},
                    SeekCase{"BadOrigin", ReadOnly, 0, 3, streams::kSeekFailed, streams::BadOrigin}),
    [](const testing::TestParamInfo<SeekCase>& info) { return info.param.name; });

// PeekAt of 3 bytes at 6 reads "678" and leaves the position at 2. ReadAt of 3 bytes at 4 reads
// "456" and moves the position to 4+3=7.
TEST_F(RawFileTest, PeekAtKeepsPositionReadAtMovesIt) {
  WriteBytes(Path("data"), "0123456789");
  RawFile file = Open("data", ReadOnly);
  char buffer[3] = {};
  ASSERT_EQ(file.Seek(2, streams::Begin), 2u);
  EXPECT_EQ(file.PeekAt(buffer, 3, 6), 3);
  EXPECT_EQ(std::string(buffer, 3), "678");
  EXPECT_EQ(file.GetPosition(), 2u);
  EXPECT_EQ(file.ReadAt(buffer, 3, 4), 3);
  EXPECT_EQ(std::string(buffer, 3), "456");
  EXPECT_EQ(file.GetPosition(), 7u);
}

// From position 4 only 6 bytes remain, so asking for 7 fails before anything is read or written,
// leaving the source at 4 and the target empty. Asking for exactly 6 then copies "456789".
TEST_F(RawFileTest, CopyToMoreThanRemainsReadsNothing) {
  WriteBytes(Path("source"), "0123456789");
  RawFile source = Open("source", ReadOnly);
  RawFile target = Open("target", Create);
  ASSERT_EQ(source.Seek(4, streams::Begin), 4u);
  EXPECT_FALSE(source.CopyTo(target, 7));
  EXPECT_EQ(source.GetPosition(), 4u);
  EXPECT_EQ(target.GetSize(), 0u);
  EXPECT_TRUE(source.CopyTo(target, 6));
  EXPECT_EQ(ReadBytes(Path("target")), "456789");
}

TEST_F(RawFileTest, CopyToMovesMoreThanOneChunk) {
  std::string content(20000, '\0');
  // Each byte is i*7 cut to a char, so data dropped or copied out of place would not match.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  WriteBytes(Path("source"), content);
  RawFile source = Open("source", ReadOnly);
  RawFile target = Open("target", Create);
  EXPECT_TRUE(source.CopyTo(target, content.size()));
  EXPECT_EQ(ReadBytes(Path("target")), content);
}

TEST_F(RawFileTest, PokeAtIsRefusedWithoutRecordingAnError) {
  RawFile file = Open("out", Create);
  // Called through the OutputStream base. RawFile refuses PokeAt with -1 but records no error, so
  // the following Write still succeeds.
  streams::OutputStream& out = file;
  EXPECT_EQ(out.PokeAt("x", 1, 0), -1);
  EXPECT_EQ(file.GetError(), 0);
  EXPECT_EQ(out.Write("x", 1), 1);
}

TEST_F(RawFileTest, FirstRecordedErrorWins) {
  RawFile file = Open("out", Create);
  // A zero code returns 0 and records nothing, which is why the later 2 becomes the kept error and
  // 5 is ignored.
  EXPECT_EQ(file.SetError(0), 0);
  EXPECT_EQ(file.SetError(2), 2);
  EXPECT_EQ(file.SetError(5), 2);
  EXPECT_EQ(file.GetError(), 2);
}

// Anything but a regular file under the name is an open failure, and the
// open itself must never wait (a FIFO without a writer would block it).
struct SpecialCase {
  const char* name;
  void (*make)(const std::filesystem::path& path);
};
void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

// ASSERT_EQ in a void helper returns only from this helper, and the failure still marks the test
// as failed.
void MakeFifo(const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }
void MakeDirectory(const std::filesystem::path& path) { std::filesystem::create_directory(path); }
void MakeLinkToFile(const std::filesystem::path& path) {
  WriteBytes(path.string() + ".target", "target");
  std::filesystem::create_symlink(path.string() + ".target", path);
}
void MakeLinkToDevice(const std::filesystem::path& path) { std::filesystem::create_symlink("/dev/null", path); }

class RawFileSpecial : public RawFileTest, public testing::WithParamInterface<SpecialCase> {};

TEST_P(RawFileSpecial, ReadOnlyOpenFailsWithOpenFailed) {
  GetParam().make(Path("special"));
  RawFile file = Open("special", ReadOnly);
  EXPECT_EQ(file.GetError(), streams::OpenFailed);
}

TEST_P(RawFileSpecial, CreateFailsAndLeavesTheTargetAlone) {
  GetParam().make(Path("special"));
  RawFile file = Open("special", Create);
  EXPECT_EQ(file.GetError(), streams::OpenFailed);
  // Only the link-to-file case has a target. Its content must survive, so Create did not truncate
  // through the link.
  if (std::filesystem::exists(Path("special.target"))) {
    EXPECT_EQ(ReadBytes(Path("special.target")), "target");
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RawFileSpecial,
                         testing::Values(SpecialCase{"Fifo", MakeFifo}, SpecialCase{"Directory", MakeDirectory},
                                         SpecialCase{"SymlinkToFile", MakeLinkToFile},
                                         SpecialCase{"SymlinkToDevice", MakeLinkToDevice}),
                         [](const testing::TestParamInfo<SpecialCase>& info) { return info.param.name; });

// Even named directly rather than through a link, /dev/null is refused because it is not a regular
// file.
TEST(RawFileDevice, DeviceOpensAsFailure) {
  const std::wstring path = L"/dev/null";
  RawFile file(kNoSizeLimit, OpenRequest{path.c_str(), ReadOnly});
  EXPECT_EQ(file.GetError(), streams::OpenFailed);
}

}  // namespace

// On a file system that shares blocks (XFS with reflinks, in a loop-mounted
// image), an output starts as a clone of its input and only the decrypted
// bytes are written: it takes the space of the region alone.
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/cleaning_fixture.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

// An XFS image with reflinks, mounted for the test's lifetime; `why` tells
// what kept it from being mounted.
class XfsMount {
 public:
  XfsMount(const fs::path& image, const fs::path& at) : at_(at) {
    if (::geteuid() != 0) {
      why_ = "not running as root";
      return;
    }
    if (std::system("command -v mkfs.xfs >/dev/null") != 0) {
      why_ = "mkfs.xfs is missing (xfsprogs, scripts/install-deps.sh)";
      return;
    }
    fs::create_directories(at);
    const std::string quiet = " >/dev/null 2>&1";
    if (std::system(("truncate -s 400M " + image.string() + quiet).c_str()) != 0 ||
        std::system(("mkfs.xfs -q -m reflink=1 " + image.string() + quiet).c_str()) != 0) {
      why_ = "mkfs.xfs failed";
      return;
    }
    if (std::system(("mount -o loop " + image.string() + " " + at.string() + quiet).c_str()) != 0) {
      why_ = "mount -o loop failed (no loop devices or no mount rights here)";
      return;
    }
    mounted_ = true;
  }
  ~XfsMount() {
    if (mounted_ && std::system(("umount " + at_.string() + " >/dev/null 2>&1").c_str()) != 0) {
      ADD_FAILURE() << "could not unmount " << at_;
    }
  }
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string why_;
};

// Whether some extent of the file is shared with another file.
bool SharesBlocks(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  constexpr unsigned kExtents = 64;
  std::vector<char> buffer(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = kExtents;
  const bool mapped = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
  ::close(fd);
  if (!mapped) return false;
  for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
    if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED) return true;
  }
  return false;
}

// A 40 MB file whose key encrypts its first 8 KiB, on a file system with
// less than that free: a whole copy would not fit, a clone does. The output
// shares the input's blocks, the backup keeps the encrypted bytes.
TEST_F(CleaningTest, ClonedOutputTakesTheSpaceOfItsRegionAlone) {
  XfsMount xfs(work_ / "xfs.img", work_ / "xfs");
  if (!xfs.Mounted()) GTEST_SKIP() << "block cloning not tried: " << xfs.Why();
  const std::string plain = PlainContent(40000000, 701, false);
  const fs::path made = Encrypt(kXorNoHeader, "disk.img", plain);
  const fs::path encrypted = work_ / "xfs" / made.filename();
  fs::copy_file(made, encrypted);
  const std::string before = ReadBytes(made);
  fs::remove(made);
  // Most of the rest taken, in no time.
  const std::uintmax_t keep = 20000000;
  const std::string fill = "fallocate -l " + std::to_string(fs::space(work_ / "xfs").available - keep) + " " +
                           (work_ / "xfs" / "filler").string();
  ASSERT_EQ(std::system(fill.c_str()), 0);
  ASSERT_LT(fs::space(work_ / "xfs").available, plain.size());

  const ProcessResult run = Clean({"/s", "/k", std::to_string(kXorNoHeader), encrypted.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const fs::path output = work_ / "xfs" / "disk.img";
  EXPECT_TRUE(SameBytes(ReadBytes(output), plain));
  EXPECT_TRUE(SameBytes(ReadBytes(encrypted.string() + ".backup_by_ovex"), before));
  EXPECT_TRUE(SharesBlocks(output));
}

// Interrupted while it rewrites a clone: no temporary stays, the input is whole.
TEST_F(CleaningTest, InterruptedCloneLeavesNoTemporary) {
  XfsMount xfs(work_ / "xfs.img", work_ / "xfs");
  if (!xfs.Mounted()) GTEST_SKIP() << "block cloning not tried: " << xfs.Why();
  const fs::path made = Encrypt(kTea64, "big.bin", PlainContent(30000000, 702, false));  // a 2 MB region
  const fs::path encrypted = work_ / "xfs" / made.filename();
  fs::copy_file(made, encrypted);
  const std::string before = ReadBytes(made);
  fs::remove(made);
  for (int attempt = 0; attempt < 20; ++attempt) {
    const pid_t child =
        StartProcess({cleaner_.string(), "/s", "/k", std::to_string(kTea64), encrypted.string()}, logs_.path());
    bool writing = false;
    for (int i = 0; i < 4000 && !writing; ++i) {
      for (const auto& entry : fs::directory_iterator(encrypted.parent_path())) {
        writing = writing || entry.path().extension() == ".partial";
      }
      if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    ::kill(child, SIGINT);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) {  // done before the signal came: undo and try again
      fs::remove(work_ / "xfs" / "big.bin");
      fs::rename(encrypted.string() + ".backup_by_ovex", encrypted);
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(status), 130);
    for (const auto& entry : fs::directory_iterator(encrypted.parent_path())) {
      EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
    }
    EXPECT_FALSE(fs::exists(work_ / "xfs" / "big.bin"));
    EXPECT_TRUE(SameBytes(ReadBytes(encrypted), before));
    return;
  }
  FAIL() << "every run finished before the interrupt came";
}

}  // namespace

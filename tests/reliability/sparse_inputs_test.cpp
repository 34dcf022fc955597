// Sparse inputs on a small file system: an output needs only the blocks its
// input really has and keeps the input's holes, and a file that does not fit
// stops no other file there.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/cleaning_fixture.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

// A tmpfs mounted for the object's lifetime.
class MountedTmpfs {
 public:
  MountedTmpfs(const fs::path& at, const char* options) : at_(at) {
    fs::create_directory(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~MountedTmpfs() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  MountedTmpfs(const MountedTmpfs&) = delete;
  MountedTmpfs& operator=(const MountedTmpfs&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string why_;
};

std::uint64_t AllocatedBytes(const fs::path& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) return ~std::uint64_t{0};
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

// Taken in name order: a file too large for the free space, a sparse file
// twice as long as the free space with a few kilobytes of data, a small file
// and another one too large. The two that fit are cleaned, the sparse output
// as sparse as its input; the other two are refused, each on its own need,
// and the run ends with one line for the file system.
TEST_F(CleaningTest, SparseInputFitsByItsBlocksAndATooLargeFileStopsNoOther) {
  const fs::path mount = work_ / "small";
  MountedTmpfs tmpfs(mount, "size=16m");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs (needs root with mount rights): " << tmpfs.Why();
  const std::string tooLarge = PlainContent(6000000, 801, false);
  const std::string sparseStart = PlainContent(16384, 802, false);  // the key encrypts the first 8192 bytes
  const std::string small = PlainContent(20000, 803);
  const std::string alsoTooLarge = PlainContent(5000000, 804, false);
  const std::pair<std::string, const std::string*> files[] = {
      {"a-large.bin", &tooLarge}, {"b-sparse.bin", &sparseStart}, {"c-small.dat", &small},
      {"d-large.bin", &alsoTooLarge}};
  for (const auto& [name, plain] : files) {
    const fs::path encrypted = Encrypt(kXorNoHeader, name, *plain);
    fs::copy_file(encrypted, mount / encrypted.filename());
    fs::remove(encrypted);
  }
  // About 4 MB left free: neither large file fits, nor would the sparse one written out whole.
  const int filler = ::open((mount / "filler").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(filler, 0);
  EXPECT_EQ(::posix_fallocate(filler, 0, static_cast<off_t>(fs::space(mount).available - 4000000)), 0);
  ::close(filler);
  const std::uint64_t free = fs::space(mount).available;
  ASSERT_GT(free, 3000000u);
  ASSERT_LT(free, alsoTooLarge.size());
  const fs::path sparseInput = mount / "b-sparse.bin.xqz";
  fs::resize_file(sparseInput, 2 * free);  // a hole to the end, read as zeros: still a valid encrypted file
  const std::uint64_t sparseBlocks = AllocatedBytes(sparseInput);
  const std::string largeInputs[] = {ReadBytes(mount / "a-large.bin.xqz"), ReadBytes(mount / "d-large.bin.xqz")};

  const ProcessResult run = Clean({"/s", "/k", std::to_string(kXorNoHeader), mount.string()});

  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(mount / "c-small.dat"), small)) << run.output;
  const fs::path sparseOutput = mount / "b-sparse.bin";
  EXPECT_TRUE(SameBytes(ReadBytes(sparseOutput), sparseStart + std::string(2 * free - sparseStart.size(), '\0')));
  EXPECT_LE(AllocatedBytes(sparseOutput), sparseBlocks) << "the output's holes were written out";
  EXPECT_FALSE(fs::exists(mount / "a-large.bin"));
  EXPECT_FALSE(fs::exists(mount / "d-large.bin"));
  EXPECT_TRUE(SameBytes(ReadBytes(mount / "a-large.bin.xqz"), largeInputs[0]));
  EXPECT_TRUE(SameBytes(ReadBytes(mount / "d-large.bin.xqz"), largeInputs[1]));
  for (const auto& entry : fs::directory_iterator(mount)) EXPECT_NE(entry.path().extension(), ".partial");

  const std::vector<std::string> bodies = LogBodies();
  const std::string summary = "ERROR: Not enough free space on the file system of [";
  EXPECT_EQ(std::count_if(bodies.begin(), bodies.end(), [&](const std::string& b) { return b.rfind(summary, 0) == 0; }),
            1);
  EXPECT_TRUE(LogHasPrefix(summary + mount.string() + "/]: 2 files not cleaned, they need 11.0 MB (")) << run.output;
  for (const char* need : {"(needs 6.0 MB, ", "(needs 5.0 MB, "}) {
    EXPECT_TRUE(std::any_of(bodies.begin(), bodies.end(), [&](const std::string& b) {
      return b.find(std::string("not enough free space ") + need) != std::string::npos;
    })) << need;
  }
  // The first refusal on a file system is told at once; later ones only in its line at the end.
  EXPECT_NE(run.output.find("not enough free space (needs 6.0 MB, "), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("not enough free space (needs 5.0 MB, "), std::string::npos) << run.output;
}

}  // namespace

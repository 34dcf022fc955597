// Faults that strike while the cleaner runs. Each run is held at the
// overwrite prompt on a real terminal (the input already opened and sized, or
// the directory's names already read) while the test changes the files under
// it; the encrypted data must stay intact and no partial file may sit under
// an output name.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include "support/cleaning_fixture.h"
#include "support/terminal_session.h"

namespace fs = std::filesystem;
using namespace test_keys;

namespace {

const char* const kPrompt = "overwrite";

TEST_F(CleaningTest, InputCutShortAfterItsSizeWasTakenIsNotCleaned) {
  const std::string plain = PlainContent(3000000, 21);
  const fs::path encrypted = Encrypt(kXorOddHeader, "cut.bin", plain);
  const std::string full = ReadBytes(encrypted);
  WriteBytes(work_ / "cut.bin", "the old output");

  // The cleaner has opened and sized the input when it asks about the output.
  TerminalSession run(cleaner_, {"/k", std::to_string(kXorOddHeader), encrypted.string()}, logs_.path());
  ASSERT_TRUE(run.WaitFor(kPrompt)) << run.Seen();
  fs::resize_file(encrypted, 1500000);
  ASSERT_TRUE(run.Answer("y", "[Yes]"));
  EXPECT_EQ(run.Finish(), 0);

  EXPECT_TRUE(SameBytes(ReadBytes(encrypted), full.substr(0, 1500000)));
  EXPECT_EQ(ReadBytes(work_ / "cut.bin"), "the old output");
  EXPECT_EQ(NamesIn(work_.path()), (std::vector<std::string>{"cut.bin", "cut.bin.lkd"}));
  EXPECT_TRUE(LogHas("ERROR: Can't read file [" + encrypted.string() + "]"));
  EXPECT_TRUE(LogHas("INFO: Not cleaned [" + encrypted.string() + "]"));
}

// What replaces a listed file while the run waits at the first file's prompt.
struct Swap {
  const char* name;
  void (*replace)(const fs::path& file, const fs::path& outside);
};

const Swap kSwaps[] = {
    {"symlink to a file outside the target",
     [](const fs::path& file, const fs::path& outside) {
       fs::remove(file);
       fs::create_symlink(outside, file);
     }},
    {"FIFO",
     [](const fs::path& file, const fs::path&) {
       fs::remove(file);
       ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
     }},
    {"character device of endless zeros",
     [](const fs::path& file, const fs::path&) {
       fs::remove(file);
       ASSERT_EQ(::mknod(file.c_str(), S_IFCHR | 0644, makedev(1, 5)), 0);
     }},
};

TEST_F(CleaningTest, ListedInputReplacedDuringTheWalkIsNeitherFollowedNorRead) {
  TempDir outside;
  for (const Swap& swap : kSwaps) {
    SCOPED_TRACE(swap.name);
    const fs::path target = work_ / swap.name;
    fs::create_directory(target);
    // The secret lives outside the target, encrypted with the same key.
    const fs::path secret = outside / "secret.doc.kx9";
    WriteBytes(secret, ReadBytes(Encrypt(kAes128, "secret.doc", PlainContent(30000, 22))));
    fs::remove(work_ / "secret.doc.kx9");
    const std::string secretBytes = ReadBytes(secret);
    for (const char* name : {"a.doc", "b.doc"}) {
      fs::rename(Encrypt(kAes128, name, PlainContent(20000, 23)), target / (std::string(name) + ".kx9"));
      WriteBytes(target / name, "kept");  // so that "a.doc" asks before it is written
    }
    const std::string aPlain = PlainContent(20000, 23);

    for (const auto& entry : fs::directory_iterator(logs_.path())) fs::remove(entry.path());  // one run log each
    // Names are listed in order before a.doc.kx9 is treated; b.doc.kx9 is swapped meanwhile.
    TerminalSession run(cleaner_, {"/k", std::to_string(kAes128), target.string()}, logs_.path());
    ASSERT_TRUE(run.WaitFor(kPrompt)) << run.Seen();
    swap.replace(target / "b.doc.kx9", secret);
    ASSERT_TRUE(run.Answer("y", "[Yes]"));
    ASSERT_EQ(run.Finish(), 0) << "the run did not end: it blocked on the " << swap.name;

    EXPECT_TRUE(SameBytes(ReadBytes(target / "a.doc"), aPlain));
    EXPECT_EQ(ReadBytes(target / "b.doc"), "kept");
    EXPECT_EQ(NamesIn(target), (std::vector<std::string>{"a.doc", "a.doc.kx9.backup_by_ovex", "b.doc", "b.doc.kx9"}));
    EXPECT_TRUE(SameBytes(ReadBytes(secret), secretBytes));
    EXPECT_EQ(NamesIn(outside.path()), std::vector<std::string>{"secret.doc.kx9"});
    EXPECT_TRUE(LogHas("ERROR: Not cleaned [" + (target / "b.doc.kx9").string() + "], can't open file"));
    fs::remove(secret);
  }
}

}  // namespace

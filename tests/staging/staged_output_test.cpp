#include "staging/staged_output.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Run as root, the mark is kept where no other user can write one.
constexpr const char* kMark = "trusted.vaultmoth.run";

std::string MarkOn(const fs::path& file) {
  char value[256];
  const ssize_t size = ::getxattr(file.c_str(), kMark, value, sizeof value);
  return size < 0 ? std::string() : std::string(value, static_cast<std::size_t>(size));
}

// From its creation the temporary carries this run's mark, not the one its
// input had; closing it takes the mark off, so the file put in place has none.
TEST(StagedOutput, TemporaryCarriesThisRunsMarkUntilClosed) {
  TempDir dir;
  WriteBytes(dir / "input.xqz", "encrypted");
  const std::string forged = "0 1 1";
  ASSERT_EQ(::setxattr((dir / "input.xqz").c_str(), kMark, forged.data(), forged.size(), 0), 0);
  const auto folder =
      std::make_shared<const platform::Directory>(platform::OpenDirectory(platform::FromNative(dir.path().string())));
  RawFile input(kNoSizeLimit, OpenRequest{L"input.xqz", ReadOnly, folder.get()});
  ASSERT_EQ(input.GetError(), streams::None);

  StagedOutput output(folder, L"input");
  ASSERT_TRUE(output.Create(input, NameClaims{}));
  std::uint32_t processId = 0;
  ASSERT_TRUE(IsTemporaryName(output.Temporary(), processId));
  EXPECT_EQ(processId, static_cast<std::uint32_t>(::getpid()));
  const fs::path temporary = dir / platform::ToNative(output.Temporary());
  std::string boot = ReadBytes("/proc/sys/kernel/random/boot_id");
  boot.resize(boot.find('\n'));
  const std::string mark = MarkOn(temporary);
  EXPECT_NE(mark.find(" " + boot + " "), std::string::npos) << mark;
  EXPECT_NE(mark.find(" " + std::to_string(::getpid()) + " "), std::string::npos) << mark;

  ASSERT_TRUE(output.Close());
  EXPECT_EQ(MarkOn(temporary), "");
  ASSERT_EQ(output.MoveIntoPlace(), platform::NewName::Done);
  ASSERT_TRUE(fs::exists(dir / "input"));
  EXPECT_EQ(MarkOn(dir / "input"), "");
}

// Only names of the program's own pattern are temporaries, and the process
// id is read from them whole.
TEST(StagedOutput, OnlyTheProgramsOwnPatternIsATemporaryName) {
  struct Case {
    const wchar_t* name;
    bool temporary;
    std::uint32_t processId;
  };
  const Case cases[] = {
      {L".report.doc.vaultmoth-4321-0.partial", true, 4321},
      {L".a.vaultmoth-4294967295-12.partial", true, 4294967295u},
      {L".x.vaultmoth-1.vaultmoth-7-3.partial", true, 7},
      {L".notes.2024-06.partial", false, 0},
      {L".report.doc.4321-0.partial", false, 0},
      {L".vaultmoth-4321-0.partial", false, 0},
      {L"report.doc.vaultmoth-4321-0.partial", false, 0},
      {L".report.doc.vaultmoth-4321.partial", false, 0},
      {L".report.doc.vaultmoth--0.partial", false, 0},
      {L".report.doc.vaultmoth-4321-.partial", false, 0},
      {L".report.doc.vaultmoth-43a1-0.partial", false, 0},
      {L".report.doc.vaultmoth-4294967296-0.partial", false, 0},
      {L".report.doc.vaultmoth-4321-0.partial.txt", false, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t processId = 0;
    EXPECT_EQ(IsTemporaryName(c.name, processId), c.temporary) << platform::ToNative(c.name);
    EXPECT_EQ(processId, c.processId) << platform::ToNative(c.name);
  }
}

}  // namespace

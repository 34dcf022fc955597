/*
 * Checks that the record of files a run created matches a file by its identity within its folder.
 * A name remembered through one handle is recognised through a second handle to the same folder.
 * It is not recognised through a different folder that holds the same name, nor for another name
 * in the same folder.
 */
#include "staging/run_created_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

platform::Directory Open(const std::filesystem::path& path) {
  return platform::OpenDirectory(platform::FromNative(path.string()));
}

// Names spare the look-up; the identity still decides.
TEST(RunCreatedFiles, KnownByIdentityThroughAnyFolderHandleNotByNameAlone) {
  TempDir dir;
  std::filesystem::create_directory(dir / "a");
  std::filesystem::create_directory(dir / "b");
  WriteBytes(dir / "a" / "report.doc", "plain");
  WriteBytes(dir / "b" / "report.doc", "another file of the same name");
  WriteBytes(dir / "a" / "other.doc", "x");
  const platform::Directory a = Open(dir / "a");
  // Reaches folder a by a different path text, so a match here cannot come from comparing paths.
  const platform::Directory aAgain = Open(dir / "b" / ".." / "a");
  const platform::Directory b = Open(dir / "b");
  RememberCreatedFile(a, L"report.doc");
  EXPECT_TRUE(IsCreatedByThisRun(a, L"report.doc"));
  EXPECT_TRUE(IsCreatedByThisRun(aAgain, L"report.doc"));
  EXPECT_FALSE(IsCreatedByThisRun(b, L"report.doc"));
  EXPECT_FALSE(IsCreatedByThisRun(a, L"other.doc"));
}

}  // namespace

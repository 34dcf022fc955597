/*
 * Checks that a file remembered as created by this run is recognised by identity. A path through a
 * sibling directory and ".." still matches, while a same-named file elsewhere, or another file
 * beside it, does not.
 */
#include "cleaner/run_created_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

// Gives the wide path string that the created-files functions take.
std::wstring Wide(const std::filesystem::path& path) { return platform::FromNative(path.string()); }

// Names spare the look-up; the identity still decides.
TEST(RunCreatedFiles, KnownByIdentityUnderAnySpellingNotByNameAlone) {
  TempDir dir;
  std::filesystem::create_directory(dir / "a");
  std::filesystem::create_directory(dir / "b");
  WriteBytes(dir / "a" / "report.doc", "plain");
  WriteBytes(dir / "b" / "report.doc", "another file of the same name");
  WriteBytes(dir / "a" / "other.doc", "x");
  RememberCreatedFile(Wide(dir / "a" / "report.doc"));
  EXPECT_TRUE(IsCreatedByThisRun(Wide(dir / "a" / "report.doc")));
  EXPECT_TRUE(IsCreatedByThisRun(Wide(dir / "b" / ".." / "a" / "report.doc")));
  EXPECT_FALSE(IsCreatedByThisRun(Wide(dir / "b" / "report.doc")));
  EXPECT_FALSE(IsCreatedByThisRun(Wide(dir / "a" / "other.doc")));
}

}  // namespace

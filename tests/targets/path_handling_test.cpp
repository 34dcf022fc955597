/*
 * Table-driven tests for splitting paths, normalising targets with ScanRoot::SetPath and matching
 * wildcards. Each row runs under SCOPED_TRACE of its input, so a failure names the row.
 */
#include <gtest/gtest.h>

#include <string>

#include "targets/path_helpers.h"
#include "targets/scan_root.h"
#include "targets/wildcard.h"

namespace {

struct HelperCase {
  std::wstring path;
  std::wstring extension;
  std::wstring directory;
  std::wstring fileName;
};

// The split uses the last '.' and the last '/'. With no '/', DirectoryOf returns the whole path.
// The extension is whatever follows the last dot, even across a separator: "/old.files/notes"
// gives "files/notes".
TEST(PathHelpers, SplitAtTheLastCharacter) {
  const HelperCase cases[] = {
      {L"/tools/cleaner.bin", L"bin", L"/tools/", L"cleaner.bin"},
      {L"cleaner.bin", L"bin", L"cleaner.bin", L"cleaner.bin"},
      {L"README", L"", L"README", L"README"},
      {L"name.", L"", L"name.", L"name."},
      {L"/old.files/notes", L"files/notes", L"/old.files/", L"notes"},
      {L"/a/b.tar.gz", L"gz", L"/a/", L"b.tar.gz"},
      {L"/a/", L"", L"/a/", L""},
      // A leading separator is the root directory.
      {L"/cleaner", L"", L"/", L"cleaner"},
      // On this system a backslash is an ordinary name character.
      {L"x\\y.doc", L"doc", L"x\\y.doc", L"x\\y.doc"},
      {L"", L"", L"", L""},
  };
  for (const HelperCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.path));
    EXPECT_EQ(ExtensionOf(c.path), c.extension);
    EXPECT_EQ(DirectoryOf(c.path), c.directory);
    EXPECT_EQ(FileNameOf(c.path), c.fileName);
  }
}

struct SetPathCase {
  std::wstring target;
  std::wstring path;
  std::int32_t result;
};

TEST(ScanRootSetPath, NormalisesTargets) {
  const SetPathCase cases[] = {
      {L"/data", L"/data", 0},
      {L"/data/", L"/data", 0},
      {L"/data///", L"/data", 0},
      {L"/data/*", L"/data", 0},
      {L"/data/*.doc", L"/data/*.doc", 0},
      {L"/data/?.doc", L"/data/?.doc", 0},
      {L"/data*/", L"/data*", 0},
      {L"/data/*/", L"/data/*", 0},
      {L"/data/*/*", L"/data/*", 0},
      {L"docs", L"docs", 0},
      // Separators alone name the root directory, as a drive root does.
      {L"/", L"/", 0},
      {L"///", L"/", 0},
      {L"//*", L"/", 0},
      // Everything below the root is never taken as one target.
      {L"/*", L"", 1},
      {L"", L"previous", 1},
  };
  for (const SetPathCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.target));
    ScanRoot root;
    // The rows start from path "previous" and recursive false, so the expectations show what
    // SetPath changes.
    root.path = L"previous";
    root.recursive = false;
    EXPECT_EQ(root.SetPath(c.target), c.result);
    EXPECT_EQ(root.path, c.path);
    // recursive must be true exactly when SetPath returns 0.
    EXPECT_EQ(root.recursive, c.result == 0);
  }
}

TEST(ScanRootSetPath, WalksSubdirectoriesFromTheStart) {
  // The run may refuse its first target before any SetPath succeeded.
  EXPECT_TRUE(ScanRoot().recursive);
}

struct WildcardCase {
  std::wstring pattern;
  std::wstring name;
  bool matches;
};

// Only '*' and '?' are special. Matching is case-sensitive, and '?' needs exactly one character.
// Brackets and a backslash match themselves. '*' matches "." and "..". The unit 0xDCFF matches
// like any other character.
TEST(Wildcard, StarAndQuestionMarkOnly) {
  const WildcardCase cases[] = {
      {L"*.doc", L"a.doc", true},
      {L"*.doc", L".doc", true},
      {L"*.doc", L"a.docx", false},
      {L"*.doc", L"a.DOC", false},
      {L"?.txt", L"a.txt", true},
      {L"?.txt", L".txt", false},
      {L"?.txt", L"ab.txt", false},
      {L"a*b*c", L"aXbYc", true},
      {L"a*b*c", L"aXbYcZ", false},
      {L"*a", L"aaa", true},
      {L"*ab", L"aab", true},
      {L"**x", L"x", true},
      {L"*", L".", true},
      {L"*", L"..", true},
      {L"*?", L"x", true},
      {L"x?", L"x", false},
      {L"[ab]", L"a", false},
      {L"[ab]", L"[ab]", true},
      {L"\\*", L"\\x", true},
      {L"n\xDCFF?", L"n\xDCFFz", true},
  };
  for (const WildcardCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.pattern) + " " + testing::PrintToString(c.name));
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches);
  }
}

}  // namespace

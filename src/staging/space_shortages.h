#pragma once
// Files not cleaned for lack of free space, by file system. Each output is
// judged on its own need: one that does not fit is refused, and a smaller one
// after it on the same file system may still be cleaned. The run ends by
// saying, once for each such file system, how much space its refused files
// would need.
#include <cstdint>
#include <map>
#include <string>

#include "platform/directory.h"

class SpaceShortages {
 public:
  struct Verdict {
    std::wstring refusal;  // empty: the output fits
    bool first = false;    // the first file refused on its file system
  };
  // Whether an output of `needed` bytes fits into `folder` (shown as
  // `shownFolder`).
  Verdict Check(const platform::Directory& folder, const std::wstring& shownFolder, std::uint64_t needed);
  // One line on the console and in the log for each file system that was
  // short: how many files were left and how much space they need.
  void ReportTotals() const;

 private:
  struct Shortage {
    std::wstring folder;
    std::uint64_t files = 0;
    std::uint64_t needed = 0;
    std::uint64_t free = 0;  // at the last refusal
  };
  // What the last look at a file system found free, and what outputs took
  // since: with plenty left, the next output does not need a look of its own.
  struct Room {
    std::uint64_t free = 0;
    std::uint64_t taken = 0;
  };
  std::map<std::uint64_t, Shortage> short_;  // by device
  std::map<std::uint64_t, Room> room_;       // by device
};

#pragma once
// What a dry run's files would take, by file system: nothing is written, so
// the free space never shrinks as it would in the real run; the outputs the
// run would write are added up against what was free, and a file that would
// no longer fit is refused as the real run would refuse it.
#include <cstdint>
#include <map>
#include <string>

#include "platform/directory.h"

class SpaceNeeds {
 public:
  // Empty when an output of `needed` bytes would still fit into `folder`
  // (shown as `shownFolder`) after those added before it, and then it is
  // added; else the refusal.
  std::wstring Add(const platform::Directory& folder, const std::wstring& shownFolder, std::uint64_t needed);
  // One line on the console and in the log for each file system: what the
  // run needs there, and what is free.
  void ReportTotals() const;

 private:
  struct Need {
    std::wstring folder;
    std::uint64_t free = 0;
    bool freeKnown = false;
    std::uint64_t needed = 0;
  };
  std::map<std::uint64_t, Need> needs_;  // by device
};

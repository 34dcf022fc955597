/*
 * Keeps one running total per device and reads the free space only the first time a device is
 * seen, so later outputs are weighed against that single reading.
 */
#include "staging/space_needs.h"

#include <algorithm>
#include <optional>

#include "cleaner/run_summary.h"
#include "console/report.h"
#include "log/printable.h"
#include "platform/folder_files.h"

std::wstring SpaceNeeds::Add(const platform::Directory& folder, const std::wstring& shownFolder,
                             std::uint64_t needed) {
  const auto [known, added] = needs_.try_emplace(folder.Id().device, Need{shownFolder});
  Need& need = known->second;
  if (added) {
    const std::optional<std::uint64_t> free = platform::FreeSpaceIn(folder);
    need.freeKnown = free.has_value();
    need.free = free.value_or(0);
  }
  // Where the system cannot tell, the real run writes and sees.
  const std::uint64_t left = need.free - std::min(need.free, need.needed);
  if (need.freeKnown && needed > left) {
    return L"not enough free space (needs " + ByteCountText(needed) + L", " + ByteCountText(left) + L" free)";
  }
  need.needed += needed;
  return {};
}

void SpaceNeeds::ReportTotals() const {
  for (const auto& [device, need] : needs_) {
    std::wstring line = L"The run needs " + ByteCountText(need.needed) + L" on the file system of [" +
                        Printable(need.folder) + L"]";
    if (need.freeKnown) line += L" (" + ByteCountText(need.free) + L" free)";
    Report(Severity::Info, line);
  }
}

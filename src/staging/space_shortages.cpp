/*
 * Check weighs each output against a cached free-space reading per device and tallies the
 * refusals, which ReportTotals prints once per device.
 */
#include "staging/space_shortages.h"

#include "cleaner/run_summary.h"
#include "console/report.h"
#include "log/printable.h"
#include "platform/folder_files.h"

namespace {
std::wstring Refusal(std::uint64_t needed, std::uint64_t free) {
  return L"not enough free space (needs " + ByteCountText(needed) + L", " + ByteCountText(free) + L" free)";
}
}  // namespace

SpaceShortages::Verdict SpaceShortages::Check(const platform::Directory& folder, const std::wstring& shownFolder,
                                              std::uint64_t needed) {
  const std::uint64_t device = folder.Id().device;
  // Others write to the disk too: only a wide margin spares the look.
  constexpr std::uint64_t kMargin = 256ull << 20;
  Room& room = room_[device];
  // The look is skipped only while the cached reading covers everything taken, this output and 256
  // MiB. With 1 GiB free, 500 MiB taken and 200 MiB needed, the sum is 956 MiB and passes; a
  // further 100 MiB output then sums to 1056 MiB and looks again.
  if (room.free >= room.taken + needed + kMargin) {
    room.taken += needed;
    return {};
  }
  const std::optional<std::uint64_t> free = platform::FreeSpaceIn(folder);
  if (!free || *free >= needed) {
    // A fresh reading starts a new tally holding only this output. Unknown free space is cached as
    // 0, so every later output looks again.
    room = Room{free.value_or(0), needed};
    return {};
  }
  room = Room{*free, 0};
  const auto [known, first] = short_.try_emplace(device, Shortage{shownFolder});
  Shortage& shortage = known->second;
  ++shortage.files;
  shortage.needed += needed;
  shortage.free = *free;
  return {Refusal(needed, *free), first};
}

void SpaceShortages::ReportTotals() const {
  for (const auto& [device, shortage] : short_) {
    Report(Severity::Error, L"Not enough free space on the file system of [" + Printable(shortage.folder) + L"]: " +
                                std::to_wstring(shortage.files) + L" files not cleaned, they need " +
                                ByteCountText(shortage.needed) + L" (" + ByteCountText(shortage.free) + L" free)");
  }
}

/*
 * Keeps one process-wide summary and renders it as a line, with byte totals in decimal units.
 */
#include "cleaner/run_summary.h"

#include <iterator>

RunSummary& ThisRunSummary() {
  static RunSummary summary;
  return summary;
}

std::wstring SummaryLine(const RunSummary& summary) {
  // This part appears only when nonzero, so a run without such files keeps the shorter line.
  const std::wstring withoutBackup =
      summary.cleanedWithoutBackup == 0 ? L""
                                        : std::to_wstring(summary.cleanedWithoutBackup) + L" cleaned without backup, ";
  return L"Summary: " + std::to_wstring(summary.scanned) + L" scanned, " + std::to_wstring(summary.cleaned) +
         L" cleaned, " + withoutBackup + std::to_wstring(summary.notCleaned) + L" not cleaned, " +
         std::to_wstring(summary.skipped) +
         L" skipped, " + ByteCountText(summary.bytesWritten) + L" written";
}

std::wstring ByteCountText(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_wstring(bytes) + L" B";
  struct Unit {
    const wchar_t* name;
    std::uint64_t size;
  };
  static constexpr Unit kUnits[] = {{L"KB", 1000}, {L"MB", 1000000}, {L"GB", 1000000000}};
  std::size_t unit = 0;
  while (unit + 1 < std::size(kUnits) && bytes >= kUnits[unit + 1].size) ++unit;
  // In tenths, in integers: no overflow near 2^64 and no binary fractions.
  const std::uint64_t tenthSize = kUnits[unit].size / 10;
  // Rounds half up. For 1,550 bytes in KB, tenthSize is 100 and 1,550 / 100 gives 15; the
  // remainder 50 adds 1, so the text is "1.6 KB".
  std::uint64_t tenths = bytes / tenthSize + (bytes % tenthSize >= tenthSize / 2 ? 1 : 0);
  // 999,950 bytes round to 1000.0 KB: say 1.0 MB instead.
  if (tenths >= 10000 && unit + 1 < std::size(kUnits)) {
    // For 999,950 bytes, 9,999 tenths plus one makes 10,000, so the unit steps to MB and tenths
    // becomes 10. GB has no next unit, so figures there grow past 1000.0 GB.
    ++unit;
    tenths = 10;
  }
  return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10) + L" " + kUnits[unit].name;
}

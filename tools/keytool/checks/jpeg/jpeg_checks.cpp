#include "tools/keytool/checks/jpeg/jpeg_checks.h"

#include <algorithm>
#include <optional>

#include "tools/keytool/checks/jpeg/jpeg_scan_decoding.h"
#include "tools/keytool/checks/jpeg/jpeg_segments.h"

namespace {

// The part that holds `through` counts as holding once decoding, on into the
// parts after it, gets this far past `through` without a fault: a wrong key
// faults well before, and every choice weighed would pay for decoding on.
constexpr std::uint64_t kLookAhead = 4096;

}  // namespace

CheckedParts JpegScanThatHolds(FileBytes file, const PhaseKey& key, const XorLayout& layout, std::uint64_t through) {
  const DecryptedBytes bytes(file, key, layout);
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return {};
  JpegTables tables;
  std::optional<Scan> scan = ReadSegmentsToScan(bytes, 2, tables);
  if (!scan) return {};
  const std::uint64_t from = std::max(through, scan->start);
  const std::uint64_t judgedTo = from + std::min(kLookAhead, ~from);
  // Parts: 0 the segments, then the intervals in file order. The one that
  // holds `through`, once known.
  std::optional<std::size_t> target;
  if (through < scan->start) target = 0;
  NonzeroCoefficients nonzero(tables.frame->components.size());
  for (std::size_t part = 1;;) {
    std::uint64_t start = scan->start;
    for (std::uint64_t index = 0, done = 0;; ++index, ++part) {
      const std::uint64_t left = scan->mcus - done;
      const std::uint64_t mcus = scan->restartInterval == 0 ? left : std::min(left, scan->restartInterval);
      const ScanInterval interval{start, done, mcus, index, mcus == left};
      done += mcus;
      const std::optional<IntervalEnd> end = DecodeInterval(bytes, *scan, interval, nonzero, judgedTo);
      // The segments break with the first interval, as only decoding tests
      // their tables; a break past the target breaks the target.
      if (!end) return {part == 1 ? 0 : target.value_or(part), true};
      const std::uint64_t past = end->marker == kEndNotReached ? kEndNotReached : end->marker + 2;
      if (!target && past > through) target = part;
      if (past > judgedTo || end->code == 0xD9) return {target.value_or(part) + 1, false};
      if (interval.last) {
        // Tables or the next scan follow, judged with its first interval.
        ++part;
        scan = ReadSegmentsToScan(bytes, end->marker, tables);
        if (!scan) return {target.value_or(part), true};
        break;
      }
      start = past;
    }
  }
}

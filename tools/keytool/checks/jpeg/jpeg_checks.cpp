#include "tools/keytool/checks/jpeg/jpeg_checks.h"

#include <algorithm>
#include <optional>

namespace {

// The part that holds `through` counts as holding once decoding, on into the
// parts after it, gets this far past `through` without a fault: a wrong key
// faults well before, and every choice weighed would pay for decoding on.
constexpr std::uint64_t kLookAhead = 4096;
// Scan starts and points inside scans a memo keeps at most, and bytes in
// all.
constexpr std::size_t kMostScansRemembered = 32;
constexpr std::size_t kMostPointsRemembered = 4096;
constexpr std::size_t kMostBytesRemembered = std::size_t{64} << 20;

// How far from its start a file decrypts alike with both keys and layouts.
std::uint64_t AlikeBefore(const PhaseKey& keyA, const XorLayout& a, const PhaseKey& keyB, const XorLayout& b) {
  if (keyA != keyB || a.header != b.header) return std::min(a.header, b.header);
  const auto end = [](const XorLayout& layout) { return layout.open ? ~std::uint64_t{0} : layout.end; };
  return std::min(end(a), end(b));
}

// Bytes of coefficient bits.
std::size_t SizeOf(const NonzeroCoefficients& nonzero) {
  std::size_t bytes = 0;
  for (const std::vector<std::uint64_t>& blocks : nonzero) bytes += blocks.size() * sizeof(std::uint64_t);
  return bytes;
}

// Where decoding starts: at the file's start, or at the last scan start or
// point inside a scan that the memo holds and the bytes before which
// decrypt alike.
struct Start {
  JpegTables tables;
  NonzeroCoefficients nonzero;
  std::optional<Scan> scan;
  std::size_t part = 1;
  std::uint64_t firstScan = 0;
  // Inside the scan: where, and the scan's context that points share.
  std::optional<ScanInterval> interval;
  IntervalProgress progress;
  std::shared_ptr<const JpegScanContext> context;
};

// False when the file is no JPEG of a kind checked.
bool StartDecoding(const DecryptedBytes& bytes, const PhaseKey& key, const XorLayout& layout, std::uint64_t through,
                   const JpegDecodingMemo* memo, Start& start) {
  // The bytes through a scan's marker fixed the state there, and those a
  // point's bits came from (a stuffed 0xFF looks one byte further) the state
  // there; `through` must lie past it, or the part that holds it came
  // before.
  const JpegScanStart* resume = nullptr;
  const JpegScanPoint* point = nullptr;
  if (memo != nullptr) {
    for (const JpegScanStart& scan : memo->scans) {
      if (scan.marker + 2 <= std::min(through, AlikeBefore(scan.key, scan.layout, key, layout)) &&
          (resume == nullptr || scan.marker > resume->marker)) {
        resume = &scan;
      }
    }
    std::uint64_t latest = resume != nullptr ? resume->marker : 0;
    for (const JpegScanPoint& p : memo->points) {
      const std::uint64_t next = p.progress.next;
      if (next > latest && next + 2 <= std::min(through, AlikeBefore(p.key, p.layout, key, layout))) {
        point = &p;
        latest = next;
      }
    }
  }
  if (point != nullptr) {
    start.tables = point->context->tables;
    start.scan = point->context->scan;
    start.firstScan = point->context->firstScan;
    start.nonzero = point->nonzero;
    start.part = point->part;
    start.interval = point->interval;
    start.progress = point->progress;
    start.context = point->context;
    return true;
  }
  if (resume != nullptr) {
    start.tables = resume->tables;
    start.nonzero = resume->nonzero;
    start.part = resume->part;
    start.firstScan = resume->firstScan;
    start.scan = ReadSegmentsToScan(bytes, resume->marker, start.tables);
    return true;
  }
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
  start.scan = ReadSegmentsToScan(bytes, 2, start.tables);
  if (!start.scan) return false;
  start.nonzero.resize(start.tables.frame->components.size());
  start.firstScan = start.scan->start;
  return true;
}

// Keeps the state where the segments at `marker` start, unless the memo is
// full or holds it from a call that decrypts the file alike that far.
void Remember(JpegDecodingMemo* memo, const PhaseKey& key, const XorLayout& layout, std::uint64_t marker,
              const Start& start, std::size_t part) {
  const std::size_t bytes = SizeOf(start.nonzero);
  if (memo == nullptr || memo->scans.size() >= kMostScansRemembered ||
      memo->bytesRemembered + bytes > kMostBytesRemembered || marker + 2 > AlikeBefore(key, layout, key, layout)) {
    return;
  }
  for (const JpegScanStart& scan : memo->scans) {
    if (scan.marker == marker && AlikeBefore(scan.key, scan.layout, key, layout) >= marker + 2) return;
  }
  memo->scans.push_back({key, layout, marker, start.firstScan, part, start.tables, start.nonzero});
  memo->bytesRemembered += bytes;
}

CheckedParts ScanThatHolds(FileBytes file, const PhaseKey& key, const XorLayout& layout, std::uint64_t through,
                           JpegDecodingMemo* memo) {
  const DecryptedBytes bytes(file, key, layout);
  Start start;
  if (!StartDecoding(bytes, key, layout, through, memo, start)) return {};
  JpegTables& tables = start.tables;
  std::optional<Scan>& scan = start.scan;
  std::size_t part = start.part;
  const std::uint64_t from = std::max(through, start.firstScan);
  const std::uint64_t judgedTo = from + std::min(kLookAhead, ~from);
  const std::uint64_t startedAt = start.interval ? start.progress.next : scan ? scan->start : 0;
  std::uint64_t reached = startedAt;
  const auto parts = [&](std::size_t holding, bool broken) {
    return CheckedParts{holding, broken, reached - std::min(reached, startedAt)};
  };
  // A later scan's segments break with its first interval.
  if (!scan) return parts(part, true);
  // Parts: 0 the segments, then the intervals in file order. The one that
  // holds `through`, once known.
  std::optional<std::size_t> target;
  if (through < start.firstScan) target = 0;
  // Points are kept every so often, where this call decrypts the bytes
  // before them as the layout says: past its end, a later call with
  // another end decrypts them otherwise.
  ScanInterval interval;
  std::uint64_t lastKept = startedAt;
  const auto keep = [&](const IntervalProgress& progress) {
    if (progress.next < lastKept + memo->pointSpacing || progress.next + 2 > AlikeBefore(key, layout, key, layout)) {
      return;
    }
    lastKept = progress.next;
    const std::size_t size =
        sizeof(JpegScanPoint) + SizeOf(start.nonzero) + (start.context ? 0 : sizeof(JpegScanContext));
    if (memo->points.size() >= kMostPointsRemembered || memo->bytesRemembered + size > kMostBytesRemembered) return;
    if (!start.context)
      start.context = std::make_shared<JpegScanContext>(JpegScanContext{tables, *scan, start.firstScan});
    memo->points.push_back({key, layout, start.context, interval, part, progress, start.nonzero});
    memo->bytesRemembered += size;
  };
  const ProgressKeeper keeper = memo != nullptr ? ProgressKeeper(keep) : ProgressKeeper();
  std::uint64_t at = scan->start;
  std::uint64_t index = 0;
  std::uint64_t done = 0;
  const IntervalProgress* resumed = nullptr;
  if (start.interval) {
    at = start.interval->start;
    index = start.interval->index;
    done = start.interval->firstMcu;
    resumed = &start.progress;
  }
  for (;;) {
    for (;; ++index, ++part) {
      const std::uint64_t left = scan->mcus - done;
      const std::uint64_t mcus = scan->restartInterval == 0 ? left : std::min(left, scan->restartInterval);
      interval = ScanInterval{at, done, mcus, index, mcus == left};
      done += mcus;
      const std::optional<IntervalEnd> end =
          DecodeInterval(bytes, tables, *scan, interval, start.nonzero, judgedTo, reached, resumed, keeper);
      resumed = nullptr;
      // The segments break with the first interval, as only decoding tests
      // their tables; a break past the target breaks the target.
      if (!end) return parts(part == 1 ? 0 : target.value_or(part), true);
      const std::uint64_t past = end->marker == kEndNotReached ? kEndNotReached : end->marker + 2;
      if (!target && past > through) target = part;
      if (past > judgedTo || end->code == 0xD9) return parts(target.value_or(part) + 1, false);
      if (interval.last) {
        // Tables or the next scan follow, judged with its first interval.
        ++part;
        Remember(memo, key, layout, end->marker, start, part);
        scan = ReadSegmentsToScan(bytes, end->marker, tables);
        if (!scan) return parts(target.value_or(part), true);
        break;
      }
      at = past;
    }
    at = scan->start;
    index = 0;
    done = 0;
    start.context.reset();
  }
}

}  // namespace

CheckedParts JpegScanThatHolds(FileBytes file, const PhaseKey& key, const XorLayout& layout, std::uint64_t through,
                               JpegDecodingMemo& memo) {
  if (memo.file != file.data() || memo.size != file.size())
    memo = {file.data(), file.size(), {}, {}, memo.pointSpacing, 0};
  return ScanThatHolds(file, key, layout, through, &memo);
}

CheckedParts JpegScanThatHolds(FileBytes file, const PhaseKey& key, const XorLayout& layout, std::uint64_t through) {
  return ScanThatHolds(file, key, layout, through, nullptr);
}

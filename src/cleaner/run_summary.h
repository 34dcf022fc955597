#pragma once
// What one run did with the files the walk handed it, for the line that
// closes the run.
#include <cstdint>
#include <string>

struct RunSummary {
  std::uint64_t scanned = 0;     // every file handed to the per-file step
  std::uint64_t cleaned = 0;     // outputs written and committed, inputs moved to their backup names
  std::uint64_t notCleaned = 0;  // treated but refused or failed
  std::uint64_t skipped = 0;     // not a file of this family
  std::uint64_t bytesWritten = 0;
  std::uint64_t infected = 0;    // handed to the cleaner's clean step
  std::uint64_t cleanedWithoutBackup = 0;  // outputs committed, inputs left under their own names
};

// The running counts of this process's run. The cleaner counts each output
// it commits, with its size; the run sequence counts the rest.
RunSummary& ThisRunSummary();

// "Summary: 1200 scanned, 37 cleaned, 2 not cleaned, 1161 skipped, 48.2 MB written",
// with "1 cleaned without backup, " after the cleaned count when there are any.
std::wstring SummaryLine(const RunSummary& summary);

// Below 1000 bytes "<n> B"; above, one decimal (rounded half up) of the
// largest of KB, MB, GB that keeps the figure at 1.0 or more, in decimal
// units: 1 KB = 1,000 bytes, 1 MB = 1,000,000 bytes, 1 GB = 10^9 bytes.
std::wstring ByteCountText(std::uint64_t bytes);

#pragma once
// What happened to the file in hand, as the run report tells it: the driver
// starts a record for each file the walk hands over, the cleaner fills in
// what it learns, and the driver writes it once the outcome is known.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FileRecord {
  std::wstring path;
  std::wstring outcome;  // "cleaned", "not cleaned", "skipped", "listed" or "keys detected"
  std::optional<std::int64_t> key;  // the stored key's number, when one was used
  std::wstring output;
  std::wstring backup;  // set once the input was moved there
  std::optional<std::uint64_t> bytes;
  std::wstring reason;  // why it was not cleaned (or not moved to its backup name)
  bool alreadyInPlace = false;  // its output was there from a run cut short
  bool setIdDropped = false;    // the input's set-id bits were not given to the output
  std::vector<std::int64_t> keys;     // key detection: every key named
  std::vector<std::int64_t> starred;  // of those, the ones found in the content
};

// The record of the file being treated now.
FileRecord& ThisFileRecord();

#pragma once
// One target as the starting point of a walk.
#include <cstdint>
#include <string>

#include "targets/scan_iterator.h"

class ScanRoot {
 public:
  // Normalises `target` into `path`: a trailing "/*" (once) and trailing
  // separators go; a target of separators alone is the root directory "/".
  // Sets `recursive`. 0 when accepted; 1 for an empty target, which leaves
  // the root as it was, and for "/*" alone, which empties `path`.
  std::int32_t SetPath(const std::wstring& target);
  // A walk of `path` as it is now; the iterator does not depend on the root
  // afterwards.
  ScanIterator begin() const { return ScanIterator(path, recursive); }
  ScanIterator end() const { return ScanIterator(recursive); }

  std::wstring path;
  bool recursive = true;
};

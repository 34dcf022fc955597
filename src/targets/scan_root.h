#pragma once
// One target as the starting point of a walk.
#include <cstdint>
#include <string>

#include "targets/scan_iterator.h"

class ScanRoot {
 public:
  // 0 when the target was accepted, 1 when refused.
  std::int32_t SetPath(const std::wstring& target);
  ScanIterator begin() const;
  ScanIterator end() const;

  std::wstring path;
  bool recursive = true;
};

#include "targets/scan_root.h"

#include "platform/file.h"

std::int32_t ScanRoot::SetPath(const std::wstring& target) {
  if (target.empty()) return 1;
  path = target;
  recursive = true;
  return 0;
}

ScanIterator ScanRoot::begin() const { return ScanIterator(path, recursive); }
ScanIterator ScanRoot::end() const { return ScanIterator(); }

ScanIterator::ScanIterator(const std::wstring& path, bool) : done_(false) {
  const auto attributes = platform::GetPathAttributes(path);
  entry_ = ScanEntry{path, attributes && attributes->isDirectory, attributes.has_value()};
}

#pragma once
// Interim walk: yields the target itself as one entry.
#include <string>

struct ScanEntry {
  std::wstring path;
  bool isDirectory = false;
  bool valid = false;
};

class ScanIterator {
 public:
  ScanIterator() = default;
  ScanIterator(const std::wstring& path, bool recursive);
  ScanEntry operator*() const { return entry_; }
  ScanIterator& operator++() {
    done_ = true;
    return *this;
  }
  bool operator!=(const ScanIterator& other) const { return done_ != other.done_; }

 private:
  ScanEntry entry_;
  bool done_ = true;
};

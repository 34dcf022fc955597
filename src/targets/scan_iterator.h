#pragma once
// The depth-first walk over one target.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/directory.h"

struct ScanEntry {
  std::wstring path;
  bool isDirectory = false;
  bool valid = false;  // false: the target cannot be walked at all
};

// Walks a target the way the run treats it:
// - a directory yields its ".", "..", then its other entries, each
//   subdirectory followed at once by its own subtree (pre-order);
// - a last component holding "*" or "?" yields the matching entries of its
//   directory (subdirectories that match are walked whole);
// - a regular file yields itself; a symbolic link named as the target yields
//   the real path of the regular file it leads to;
// - a target that cannot be walked yields one entry that is not valid.
// Within a directory "." and ".." come first, the rest in code point order.
// Every name of a directory is read before the first of them is yielded, so
// files made while the walk is inside a directory are not seen there.
// Only directories and regular files are yielded: symbolic links met on the
// way are never followed or yielded, nor are FIFOs, devices and sockets. A
// directory already on the walk's stack is never entered again, nor is one on
// a pseudo or network file system. Problems are written to the run log.
// The walk keeps its stack on the heap and never more than three directories
// open, however deep it goes.
// Move-only: it owns an open directory.
class ScanIterator {
 public:
  // The end of any walk.
  explicit ScanIterator(bool recursive = true) : recursive_(recursive) {}
  ScanIterator(const std::wstring& target, bool recursive);
  ScanIterator(ScanIterator&&) noexcept = default;
  ScanIterator& operator=(ScanIterator&&) noexcept = default;
  ScanIterator(const ScanIterator&) = delete;
  ScanIterator& operator=(const ScanIterator&) = delete;

  // Only while the iterator differs from the end.
  ScanEntry operator*() const;
  ScanIterator& operator++();
  // Two iterators are equal when both are at the end, or both stand on the
  // same entry of the same stack of directories.
  bool operator==(const ScanIterator& other) const;

 private:
  enum class ItemKind { Directory, File, Invalid };
  struct Item {
    std::wstring name;
    ItemKind kind = ItemKind::Invalid;
    std::size_t nativeSize = 0;
  };
  struct Level {
    std::vector<Item> items;
    std::size_t current = 0;
    platform::DirectoryId id;
    bool hasDirectory = true;     // names are joined to the level's directory text
    std::size_t pathLength = 0;   // length of that text in path_
    std::size_t nativeLength = 0; // its length in system bytes
    platform::ErrorCode lostError = 0;  // why the directory could not be reopened
  };

  bool OpenListing(const std::wstring& openPath, const std::wstring& prefix, bool hasDirectory,
                   const std::wstring* pattern);
  void PushSingle(const std::wstring& path, ItemKind kind);
  void PushFailedRoot(const std::wstring& directory);
  bool Descend();
  void Settle();
  void Pop();
  std::wstring PathOf(const Level& level, const Item& item) const;
  bool TooLongForSystem(const Level& level, const Item& item) const;

  std::vector<Level> levels_;
  std::wstring path_;         // directory text of the deepest level
  platform::Directory open_;  // the deepest level's directory, when it could be opened
  bool recursive_ = true;
};

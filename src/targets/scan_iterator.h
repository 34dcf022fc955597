#pragma once
// The depth-first walk over one target.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory.h"

struct ScanEntry {
  std::wstring path;
  bool isDirectory = false;
  bool valid = false;  // false: the target cannot be walked at all
  // The file is a symbolic link the user named as the target: its content is
  // read through the link, while names are made from the link's own name.
  bool followLink = false;
  // For a file: the folder that holds it, open; the file's name there is
  // the last component of `path`. Every step on the file goes through the
  // folder, never through `path`.
  std::shared_ptr<const platform::Directory> folder;
};

// Walks a target the way the run treats it:
// - a directory yields its ".", "..", then its other entries, each
//   subdirectory followed at once by its own subtree (pre-order);
// - a last component holding "*" or "?" yields the matching entries of its
//   directory (subdirectories that match are walked whole);
// - a regular file yields itself; a symbolic link named as the target and
//   leading to a regular file yields the link's own path, marked to be read
//   through the link; one leading to a directory is walked as that directory,
//   its entries named below the link;
// - a target that cannot be walked yields one entry that is not valid: a
//   missing name or a pattern without matches is reported by the directory
//   part of the target, which is also logged with its attribute word when it
//   is a directory; a target on a pseudo or network file system yields
//   nothing and is logged as "cannot scan".
// A file named as the target is yielded with its folder opened by the path
// typed (links in it followed, as the user meant them).
// Within a directory "." and ".." come first, the rest in code point order.
// Every name of a directory is read before the first of them is yielded, so
// files made while the walk is inside a directory are not seen there.
// Only directories and regular files are yielded: symbolic links met on the
// way are never followed or yielded, nor are FIFOs, devices and sockets. A
// directory already on the walk's stack is never entered again, nor is one on
// a pseudo or network file system. Problems are written to the run log, and a
// file whose path grows past what the system accepts by name is logged
// instead of yielded.
// A directory that can be listed but not entered is not walked: it is logged
// as "cannot scan" and the walk goes on with its siblings.
//
// The walk never climbs back through "..": each level returns to its own
// directory handle. Depth is bounded by descriptors, not by the stack, so only
// some levels keep their handle: the root, the deepest few, and checkpoints
// above them, every 16th level among the last 32, every 256th among the last
// 512, and so on. That is a few handles per factor of 16 in depth (about a
// dozen at 10,000 levels). A level that needs its closed handle again, to
// enter a subdirectory, is reopened name by name from its nearest open
// ancestor, each directory on the way checked to be the very one the walk
// entered; one that was moved or replaced meanwhile is not searched for, and
// the subdirectories below it are logged as not scanned. The checkpoints keep
// such a reopen to a few steps on average.
// Move-only: it owns open directories.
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
  // The current entry when it is a regular file in a listed folder: the
  // folder and the file's name there, without the path that operator*
  // builds. The walk asks this first of every file, most of which it passes
  // over. Nullopt for anything else.
  struct ListedFile {
    const platform::Directory* folder;
    std::wstring_view name;
  };
  std::optional<ListedFile> CurrentListedFile() const;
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
    bool followLink = false;
  };
  using SharedDirectory = std::shared_ptr<const platform::Directory>;
  struct Level {
    std::vector<Item> items;
    std::size_t current = 0;
    platform::DirectoryId id;
    // Dropped when the handle budget drops it; files yielded from the level
    // keep it open for as long as they need it.
    SharedDirectory directory;
    bool hasDirectory = true;     // names are joined to the level's directory text
    std::size_t pathLength = 0;   // length of that text in path_
    std::size_t nativeLength = 0; // its length in system bytes
    bool lost = false;            // could not be reopened; not tried again
    platform::ErrorCode lostError = 0;
  };

  // The entries a listing yields: "." and "..", then directories and regular
  // files in name order; with a pattern, only the names it matches.
  static std::vector<Item> ItemsOf(std::vector<platform::DirectoryItem>& listing, const std::wstring* pattern);
  bool OpenListing(const std::wstring& openPath, const std::wstring& prefix, bool hasDirectory,
                   const std::wstring* pattern, platform::FinalLink finalLink);
  void PushSingle(const std::wstring& path, ItemKind kind, bool followLink = false, SharedDirectory folder = {});
  void PushFile(const std::wstring& path, bool followLink);
  void PushFailedRoot(const std::wstring& directory);
  bool Descend();
  // Whether level `index` keeps its handle while the walk is `depth` levels deep.
  static bool KeepsHandle(std::size_t index, std::size_t depth);
  void DropHandlesBeyondBudget();
  bool ReopenDeepest();
  void Settle();
  // Whether the file or directory can be yielded; logs why not.
  bool Reachable(Level& level, const Item& item);
  std::wstring PathOf(const Level& level, const Item& item) const;
  bool TooLongForSystem(const Level& level, const Item& item) const;

  std::vector<Level> levels_;
  std::wstring path_;  // directory text of the deepest level
  bool recursive_ = true;
};

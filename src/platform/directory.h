#pragma once
// Directory listings as the operating system offers them. Every failure
// returns a value and leaves the platform's error code readable through
// LastError() (platform/file.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace platform {

// Identifies one directory on the machine while it exists.
struct DirectoryId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const DirectoryId&, const DirectoryId&) = default;
};

enum class EntryKind { Directory, Regular, Symlink, Other };

struct DirectoryItem {
  std::wstring name;
  EntryKind kind = EntryKind::Other;
  // Bytes the name takes in a path handed to the system.
  std::size_t nativeSize = 0;
};

// Move-only owner of an open directory. Subdirectories are opened relative to
// it, so a walk is not bounded by the longest path the system accepts by name.
class Directory {
 public:
  Directory() = default;
  Directory(NativeFile fd, DirectoryId id) : fd_(fd), id_(id) {}
  Directory(Directory&& other) noexcept : fd_(other.fd_), id_(other.id_) { other.fd_ = kNoFile; }
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory() { Close(); }

  bool IsOpen() const { return fd_ != kNoFile; }
  NativeFile Native() const { return fd_; }
  const DirectoryId& Id() const { return id_; }
  void Close();

 private:
  NativeFile fd_ = kNoFile;
  DirectoryId id_;
};

// Opens the directory `path` names. A symbolic link as the last component is
// followed only when asked (FinalLink::Follow, for what the user typed).
// Where the system has search permission, a directory that can be listed but
// not entered fails to open: nothing inside it could be opened by name.
Directory OpenDirectory(const std::wstring& path, FinalLink finalLink = FinalLink::Refuse);
// Opens `name` inside `parent`, never following a symbolic link; the same
// rule for directories that cannot be entered holds.
Directory OpenSubdirectory(const Directory& parent, const std::wstring& name);

// Every name in the directory, "." and ".." included when the system lists
// them, sorted by the name as the system stores it (bytes on POSIX, UTF-16
// units on Windows): the file system's own order would make runs differ. The
// listing is read to its end before this returns. Symbolic links are reported
// as links, never followed.
bool ReadDirectory(const Directory& directory, std::vector<DirectoryItem>& items);

// Whether the file system is one a walk may go through: local disk and memory
// file systems are; pseudo file systems (process, kernel and device views) and
// network file systems are not.
bool IsWalkableFileSystem(const Directory& directory);
// The same for the file system holding `path`; true when it cannot be told
// (the path does not exist).
bool IsOnWalkableFileSystem(const std::wstring& path);

// Whether `path`, every symbolic link followed, leads to a regular file.
bool LeadsToRegularFile(const std::wstring& path);

// The longest path, in bytes, the system accepts when a file is named by path,
// and the error code it gives for a longer one.
std::size_t MaxPathBytes();
ErrorCode PathTooLongError();

}  // namespace platform

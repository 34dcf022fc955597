#pragma once
// Files as the operating system offers them. Every failure returns a value and
// leaves the platform's error code (errno here) readable through LastError().
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// What the system names an open file or directory by: a descriptor on POSIX,
// a HANDLE (kept as an integer) on Windows; kNoFile when there is none.
#ifdef _WIN32
using NativeFile = std::intptr_t;
#else
using NativeFile = int;
#endif
inline constexpr NativeFile kNoFile = -1;

using ErrorCode = int;  // errno on POSIX, GetLastError() on Windows; printed signed.

ErrorCode LastError();
// The system's words for `error` and its number: "No space left on device (error 28)".
std::wstring ErrorMessage(ErrorCode error);
// Whether `error` says the disk (or the user's quota) is full.
bool IsDiskFull(ErrorCode error);

// Access bits and dispositions keep the values callers above the seam use.
enum FileAccess : std::uint32_t { kAccessRead = 0x1, kAccessWrite = 0x2 };
enum FileDisposition : int {
  kCreateNew = 1,
  kCreateAlways = 2,
  kOpenExisting = 3,
  kOpenAlways = 4,
  kTruncateExisting = 5,
  // Created new, or else replacing a regular file of the running user's with
  // no other name (a hard link would carry the write to a file elsewhere):
  // for a file at a name the user gave, in a folder others may write.
  kReplaceOwn = 6,
  // As kCreateNew, but open to the running user alone, whatever the umask
  // and whatever the folder would pass on: for a file that will hold what
  // another user's file holds, before it is given that file's access.
  kCreatePrivate = 7
};
enum SeekMethod : int { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

inline constexpr std::uint64_t kInvalidOffset = ~std::uint64_t{0};

// Move-only owner of an open file. Symbolic links are not followed when a
// file is opened (unless asked), and only regular files open: a FIFO, device or directory
// under the name is an open failure, so nothing ever blocks on one.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(NativeFile fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }

  bool IsOpen() const { return fd_ != kNoFile; }
  NativeFile Native() const { return fd_; }
  NativeFile Release();
  void Close();

 private:
  NativeFile fd_ = kNoFile;
};

// Identity of a file, independent of the name it is reached by.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator<(const FileId& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};

// What the open of a file learnt about it, so that nobody asks again.
struct FileFacts {
  FileId id;
  std::uint64_t size = 0;  // after any truncation the open made
  // POSIX only (0 elsewhere): permission bits, owner and group.
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t links = 1;      // the names it has (hard links)
  std::uint64_t allocated = 0;  // bytes its blocks take on the disk: holes take none
};

// Whether a symbolic link as the last component of a name is opened through.
// Links are refused unless the user named one and its target is meant.
enum class FinalLink { Refuse, Follow };

// Opens `path`; an invalid handle on failure. Newly created files get mode
// 0666 less the umask. `facts`, when given, receives what the open learnt.
FileHandle OpenFile(const std::wstring& path, std::uint32_t access, int disposition,
                    FinalLink finalLink = FinalLink::Refuse, FileFacts* facts = nullptr);

// Reads until `count` bytes arrived or the end of the file; -1 on failure.
std::int64_t ReadFile(const FileHandle& file, void* buffer, std::uint32_t count);
// Writes all `count` bytes; false when the system refused part of them.
bool WriteFile(const FileHandle& file, const void* buffer, std::uint32_t count);
// The new offset from the start, or kInvalidOffset.
std::uint64_t SetFilePointer(const FileHandle& file, std::int64_t distance, int method);
bool SetEndOfFile(const FileHandle& file, std::uint64_t length);

// Copies `count` bytes from the current position of `from` to the current
// position of `to`; both positions advance by what was copied. Where the
// system can, the bytes never leave the kernel (and file systems that clone
// share the blocks); a system that refuses falls back to reading and writing.
// Where `to` is written at or past its end, the source's holes stay holes
// (they take no disk space), a hole at the end included: `to` still ends
// where the copy does.
enum class RangeCopy { Done, ReadFailed, WriteFailed };
RangeCopy CopyFileRange(const FileHandle& from, const FileHandle& to, std::uint64_t count);
// The same through a buffer of the process: the fallback, and the way on
// systems without a kernel copy. A source that ends early is ReadFailed.
RangeCopy CopyThroughBuffer(const FileHandle& from, const FileHandle& to, std::uint64_t count);

// Makes `to` a copy of all of `from` whose blocks are shared with it until
// either is written, where the file system can (reflinks); false, leaving
// `to` as it was, where it cannot. Takes no space and almost no time.
bool CloneFile(const FileHandle& from, const FileHandle& to);

// What lstat tells about a name, without following a final symbolic link.
struct PathAttributes {
  bool isDirectory = false;
  bool isRegular = false;
  bool isSymlink = false;
  // The Windows-style attribute word (0x10 directory, 0x1 read-only,
  // 0x400 link, 0x80 when none applies) printed in diagnostics.
  std::uint32_t word = 0;
};
std::optional<PathAttributes> GetPathAttributes(const std::wstring& path);


}  // namespace platform

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/file.h"
#include "platform/posix/file_calls.h"
#include "platform/text.h"

namespace platform {

ErrorCode LastError() { return errno; }

std::wstring ErrorMessage(ErrorCode error) {
  char text[256] = {};
  // The GNU form returns the text, which need not be in `text`.
  const char* words = ::strerror_r(error, text, sizeof text);
  return FromNative(words) + L" (error " + std::to_wstring(error) + L")";
}

bool IsDiskFull(ErrorCode error) { return error == ENOSPC || error == EDQUOT; }

void FileHandle::Close() {
  if (fd_ >= 0) {
    const int saved = errno;
    ::close(fd_);
    errno = saved;
    fd_ = -1;
  }
}

namespace {
int OpenRetried(int folder, const std::string& name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::openat(folder, name.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
}  // namespace

FileHandle OpenFile(const std::wstring& path, std::uint32_t access, int disposition, FinalLink finalLink,
                    FileFacts* facts) {
  return OpenAt(AT_FDCWD, ToNative(path), access, disposition, finalLink, facts);
}

FileHandle OpenAt(int folder, const std::string& name, std::uint32_t access, int disposition, FinalLink finalLink,
                  FileFacts* facts) {
  // A name made new here is a regular file already: nothing to check, and no
  // FIFO whose open could wait.
  const bool fresh = disposition == kCreateNew || disposition == kCreatePrivate;
  int flags = O_CLOEXEC | O_NOCTTY | (fresh ? 0 : O_NONBLOCK) | (finalLink == FinalLink::Follow ? 0 : O_NOFOLLOW);
  flags |= (access & kAccessWrite) ? ((access & kAccessRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (disposition) {
    case kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case kCreateAlways: flags |= O_CREAT; break;  // truncated below, once known regular
    case kOpenExisting: break;
    case kOpenAlways: flags |= O_CREAT; break;
    case kTruncateExisting: break;
    case kReplaceOwn: flags |= O_CREAT | O_EXCL; break;
    case kCreatePrivate: flags |= O_CREAT | O_EXCL; break;
    default: errno = EINVAL; return FileHandle();
  }
  // A default access list of the folder is cut down to these bits too.
  const mode_t mode = disposition == kCreatePrivate ? 0600 : 0666;
  int fd = OpenRetried(folder, name, flags, mode);
  const bool replacing = fd < 0 && disposition == kReplaceOwn && errno == EEXIST;
  if (replacing) fd = OpenRetried(folder, name, flags & ~(O_CREAT | O_EXCL), mode);
  if (fd < 0) return FileHandle();
  FileHandle file(fd);
  if (fresh && facts == nullptr) return file;
  struct stat st{};
  if (::fstat(fd, &st) != 0) return FileHandle();
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return FileHandle();
  }
  if (replacing && (st.st_uid != ::geteuid() || st.st_nlink != 1)) {
    errno = EPERM;
    return FileHandle();
  }
  // O_NONBLOCK only kept the open itself from waiting on a FIFO.
  if (!fresh && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return FileHandle();
  const bool truncated = disposition == kCreateAlways || disposition == kTruncateExisting || replacing;
  if (truncated && ::ftruncate(fd, 0) != 0) return FileHandle();
  if (facts != nullptr) {
    *facts = FileFacts{FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                       truncated ? 0 : static_cast<std::uint64_t>(st.st_size), st.st_mode & 07777, st.st_uid,
                       st.st_gid, static_cast<std::uint32_t>(st.st_nlink),
                       truncated ? 0 : static_cast<std::uint64_t>(st.st_blocks) * 512};
  }
  return file;
}

std::int64_t ReadFile(const FileHandle& file, void* buffer, std::uint32_t count) {
  auto* out = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(file.Native(), out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  return done;
}

bool WriteFile(const FileHandle& file, const void* buffer, std::uint32_t count) {
  const auto* in = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(file.Native(), in + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::uint32_t>(n);
  }
  return true;
}

std::uint64_t SetFilePointer(const FileHandle& file, std::int64_t distance, int method) {
  const int whence = method == kSeekBegin ? SEEK_SET : method == kSeekCurrent ? SEEK_CUR : SEEK_END;
  const off_t result = ::lseek(file.Native(), static_cast<off_t>(distance), whence);
  return result < 0 ? kInvalidOffset : static_cast<std::uint64_t>(result);
}

bool SetEndOfFile(const FileHandle& file, std::uint64_t length) {
  return ::ftruncate(file.Native(), static_cast<off_t>(length)) == 0;
}

namespace {
// Copies between the current positions inside the kernel where it can.
RangeCopy CopyInKernel(const FileHandle& from, const FileHandle& to, std::uint64_t count) {
  constexpr std::uint64_t kStep = 1u << 30;
  while (count > 0) {
    const ssize_t n = ::copy_file_range(from.Native(), nullptr, to.Native(), nullptr,
                                        static_cast<std::size_t>(std::min(count, kStep)), 0);
    if (n < 0 && errno == EINTR) continue;
    // Refused (another file system, no support, a full disk) or the source
    // ended: the buffered copy goes on from here and tells which side failed.
    if (n <= 0) break;
    count -= static_cast<std::uint64_t>(n);
  }
  return CopyThroughBuffer(from, to, count);
}

// Where the source's next hole starts, at or after `at` (which holds data);
// `end` when it has none before it or the system cannot tell.
off_t HoleAfter(const FileHandle& from, off_t at, off_t end) {
  const off_t hole = ::lseek(from.Native(), at, SEEK_HOLE);
  // At `at` itself only when the file changed since its data was found:
  // the rest is copied as it is then.
  return hole <= at || hole > end ? end : hole;
}
}  // namespace

RangeCopy CopyFileRange(const FileHandle& from, const FileHandle& to, std::uint64_t count) {
  const off_t start = ::lseek(from.Native(), 0, SEEK_CUR);
  const off_t target = ::lseek(to.Native(), 0, SEEK_CUR);
  struct stat written{};
  // Holes are kept only where the target has nothing yet: skipping over
  // bytes it has would leave them in the copy.
  const off_t largest = std::numeric_limits<off_t>::max();
  if (start < 0 || target < 0 || count > static_cast<std::uint64_t>(largest - std::max(start, target)) ||
      ::fstat(to.Native(), &written) != 0 || written.st_size > target) {
    return CopyInKernel(from, to, count);
  }
  const off_t end = start + static_cast<off_t>(count);
  off_t at = start;
  bool endsInHole = false;
  while (at < end) {
    off_t data = ::lseek(from.Native(), at, SEEK_DATA);
    if (data < 0 && errno != ENXIO) {
      // The system cannot tell holes: the rest is copied as it is.
      if (::lseek(from.Native(), at, SEEK_SET) != at) return RangeCopy::ReadFailed;
      return CopyInKernel(from, to, static_cast<std::uint64_t>(end - at));
    }
    // ENXIO: nothing but a hole up to the source's end (or past it).
    if (data < 0 || data > end) data = end;
    if (data > at) {
      if (::lseek(to.Native(), data - at, SEEK_CUR) < 0) return RangeCopy::WriteFailed;
      at = data;
      endsInHole = true;
      if (at == end) break;
    }
    const off_t hole = HoleAfter(from, at, end);
    if (::lseek(from.Native(), at, SEEK_SET) != at) return RangeCopy::ReadFailed;
    if (const RangeCopy copied = CopyInKernel(from, to, static_cast<std::uint64_t>(hole - at));
        copied != RangeCopy::Done) {
      return copied;
    }
    at = hole;
    endsInHole = false;
  }
  if (!endsInHole) return RangeCopy::Done;
  // A source shorter than the range fails as a plain copy would; a target
  // that ends in a skipped hole still gets its full length.
  struct stat source{};
  if (::fstat(from.Native(), &source) != 0 || source.st_size < end || ::lseek(from.Native(), end, SEEK_SET) != end) {
    return RangeCopy::ReadFailed;
  }
  const off_t targetEnd = target + static_cast<off_t>(count);
  if (::fstat(to.Native(), &written) != 0 ||
      (written.st_size < targetEnd && ::ftruncate(to.Native(), targetEnd) != 0)) {
    return RangeCopy::WriteFailed;
  }
  return RangeCopy::Done;
}

bool CloneFile(const FileHandle& from, const FileHandle& to) {
  return ::ioctl(to.Native(), FICLONE, from.Native()) == 0;
}

PathAttributes AttributesOf(mode_t mode) {
  PathAttributes attributes;
  attributes.isDirectory = S_ISDIR(mode);
  attributes.isRegular = S_ISREG(mode);
  attributes.isSymlink = S_ISLNK(mode);
  if (attributes.isDirectory) attributes.word |= 0x10;
  if (attributes.isSymlink) attributes.word |= 0x400;
  if ((mode & 0222) == 0) attributes.word |= 0x1;
  if (attributes.word == 0) attributes.word = 0x80;
  return attributes;
}

std::optional<PathAttributes> GetPathAttributes(const std::wstring& path) {
  struct stat st{};
  if (::lstat(ToNative(path).c_str(), &st) != 0) return std::nullopt;
  return AttributesOf(st.st_mode);
}

}  // namespace platform

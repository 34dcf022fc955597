/*
 * Holds the buffered range copy and the move assignments of the two owners of descriptors.
 */
#include <algorithm>
#include <memory>

#include "platform/directory.h"
#include "platform/file.h"

namespace platform {

RangeCopy CopyThroughBuffer(const FileHandle& from, const FileHandle& to, std::uint64_t count) {
  constexpr std::uint32_t kBuffer = 256 * 1024;
  // A count of zero returns before the 256 KiB buffer is allocated; a count of 600 KiB is copied
  // as 256, 256 and 88 KiB.
  if (count == 0) return RangeCopy::Done;
  const auto buffer = std::make_unique<unsigned char[]>(kBuffer);
  while (count > 0) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kBuffer));
    // A short read means the source ended early, and the copy stops before anything more is
    // written.
    if (ReadFile(from, buffer.get(), n) != static_cast<std::int64_t>(n)) return RangeCopy::ReadFailed;
    if (!WriteFile(to, buffer.get(), n)) return RangeCopy::WriteFailed;
    count -= n;
  }
  return RangeCopy::Done;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // A self-move is skipped, because Close would shut the very descriptor that is about to be taken
  // over.
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

NativeFile FileHandle::Release() {
  const NativeFile fd = fd_;
  fd_ = kNoFile;
  return fd;
}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    id_ = other.id_;
    other.fd_ = kNoFile;
  }
  return *this;
}

}  // namespace platform

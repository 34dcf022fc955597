/*
 * Implements the raw file over the platform handle. Every operation first checks the sticky error,
 * and size_ and position_ are kept in step with the system so seeks and size queries make no
 * system call. Writes are copied through a staging area: a 4096-byte stack area, or a 65536-byte
 * heap buffer once any write is larger. Range copies and clones are handed to the system and only
 * adjust the cached values. The explicit instantiation at the end provides the RawFile type.
 */
#include "streams/raw_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Stack area for writes while no large buffer exists; a write of more than this many bytes
// allocates the large buffer.
constexpr std::uint32_t kSmallStaging = 4096;
// Size of the heap staging buffer, allocated on the first large write and kept until the file is
// destroyed.
constexpr std::uint32_t kLargeStaging = 65536;
// Size of the stack area CopyTo reads into and writes from, per round.
constexpr std::uint32_t kCopyChunk = 8192;
}  // namespace

template <class W, class H>
CGenericRawFile<W, H>::CGenericRawFile(std::uint64_t sizeLimit, const OpenRequest& request) : sizeLimit_(sizeLimit) {
  // The facet pointers all lead back to this object, so a caller holding only the InputStream or
  // OutputStream side seeks and checks errors on this same file.
  streams::InputStream::seekable = this;
  streams::InputStream::errorProne = this;
  streams::OutputStream::seekable = this;
  streams::OutputStream::errorProne = this;
  // ReadThroughLink is read-only as well; only these two modes open without write access.
  this->readOnly = request.mode == ReadOnly || request.mode == ReadThroughLink;
  const std::uint32_t access = this->readOnly ? AccessRead : (AccessRead | AccessWrite);
  // ReadWrite, ReadOnly and ReadThroughLink all open an existing file, as does any mode value not
  // listed here.
  const int disposition = request.mode == Create       ? platform::kCreateAlways
                          : request.mode == CreateNew  ? platform::kCreateNew
                          : request.mode == CreatePrivate ? platform::kCreatePrivate
                          : request.mode == ReplaceOwn ? platform::kReplaceOwn
                                                       : platform::kOpenExisting;
  // Only ReadThroughLink follows a symbolic link named as the file; every other mode refuses one.
  const auto finalLink = request.mode == ReadThroughLink ? platform::FinalLink::Follow : platform::FinalLink::Refuse;
  // A file just created is empty: nothing to ask about it.
  platform::FileFacts* facts = request.mode == CreateNew || request.mode == CreatePrivate ? nullptr : &facts_;
  // A null path is passed as an empty name.
  this->handle = W::Open(request.folder, request.path ? request.path : L"", access, disposition, finalLink, facts);
  // On failure OpenFailed is recorded and, errors being sticky, every later call on this object
  // refuses; the caller must test GetError().
  if (!this->handle.IsOpen()) {
    SetError(streams::OpenFailed);
    return;
  }
  // A file is opened at its start.
  size_ = facts_.size;
  // The cached position starts at 0, matching the system's position for a fresh open.
  position_ = 0;
}

template <class W, class H>
CGenericRawFile<W, H>::~CGenericRawFile() {
  // free on a null buffer does nothing, so files that never had a large write are handled too.
  std::free(stagingBuffer_);
  this->Close();
}

template <class W, class H>
bool CGenericRawFile<W, H>::SetSize(std::uint64_t newSize) {
  // A read-only file refuses with WriteFailed recorded, before anything is touched.
  if (this->readOnly) {
    SetError(streams::WriteFailed);
    return false;
  }
  if (!this->Truncate(newSize)) {
    SetError(streams::WriteFailed);
    return false;
  }
  // size_ is updated before the Seek, which then moves the position to the new end: SetSize(100)
  // leaves the position at 100.
  size_ = newSize;
  return Seek(static_cast<std::int64_t>(newSize), streams::Begin) != streams::kSeekFailed;
}

template <class W, class H>
std::uint64_t CGenericRawFile<W, H>::Seek(std::int64_t offset, std::int32_t origin) {
  // A recorded error makes every seek fail, including the seeks inside ReadAt, WriteAt and PeekAt.
  if (GetError() != streams::None) return streams::kSeekFailed;
  std::uint64_t target;
  switch (origin) {
    case streams::Begin: target = static_cast<std::uint64_t>(offset); break;
    // Unsigned wrap-around lets a negative offset move back: position 100 with offset -30 gives
    // 70.
    case streams::Current: target = position_ + static_cast<std::uint64_t>(offset); break;
    case streams::End: target = size_ + static_cast<std::uint64_t>(offset); break;
    default: SetError(streams::BadOrigin); return streams::kSeekFailed;
  }
  // Past the end is allowed only for a writable file; for a read-only one this records ReadFailed,
  // so the file then refuses all later work.
  if (target > size_ && this->readOnly) {
    SetError(streams::ReadFailed);
    return streams::kSeekFailed;
  }
  // Beyond the size limit or the int64 range the seek fails without recording an error.
  if (target > sizeLimit_) return streams::kSeekFailed;
  if (target > static_cast<std::uint64_t>(INT64_MAX)) return streams::kSeekFailed;
  // Every read, write and copy goes through this object, so the system's
  // position is the one kept here.
  if (target == position_) return target;
  // Only when the position really changes is the system asked to move.
  if (this->SetPointer(static_cast<std::int64_t>(target), streams::Begin) != target) return streams::kSeekFailed;
  position_ = target;
  return target;
}

template <class W, class H>
std::int32_t CGenericRawFile<W, H>::ReadAt(void* buffer, std::uint32_t count, std::uint64_t offset) {
  // Goes through the seekable facet, which is this object, then reads from there.
  if (streams::InputStream::seekable->Seek(static_cast<std::int64_t>(offset), streams::Begin) == streams::kSeekFailed) return -1;
  return Read(buffer, count);
}

template <class W, class H>
std::int32_t CGenericRawFile<W, H>::Read(void* buffer, std::uint32_t count) {
  if (GetError() != streams::None) return -1;
  // A count is an int32 result; larger requests are served in part.
  count = std::min<std::uint32_t>(count, INT32_MAX);
  // A short count at the end of the file is not an error; only a negative result records
  // ReadFailed.
  const std::int64_t n = platform::ReadFile(this->handle, buffer, count);
  if (n < 0) {
    SetError(streams::ReadFailed);
    return -1;
  }
  // The position advances by the bytes actually read, keeping it equal to the system's.
  position_ += static_cast<std::uint64_t>(n);
  return static_cast<std::int32_t>(n);
}

template <class W, class H>
std::int32_t CGenericRawFile<W, H>::PeekAt(void* buffer, std::uint32_t count, std::uint64_t offset) {
  if (GetError() != streams::None) return -1;
  // The position is put back after the read; a failure of that restoring seek still returns -1
  // after the read happened.
  const std::uint64_t remembered = position_;
  if (Seek(static_cast<std::int64_t>(offset), streams::Begin) != offset) return -1;
  const std::int32_t n = Read(buffer, count);
  if (n < 0) return -1;
  if (Seek(static_cast<std::int64_t>(remembered), streams::Begin) != remembered) return -1;
  return n;
}

template <class W, class H>
bool CGenericRawFile<W, H>::CopyTo(streams::OutputStream& target, std::uint64_t count) {
  if (GetError() != streams::None) return false;
  // A count of 2^63 or more is refused outright.
  if (count >> 63) return false;
  // Asking for more than the cached size allows fails before any byte moves.
  if (position_ + count > size_) return false;
  unsigned char area[kCopyChunk];
  while (count > 0) {
    // Example: count 20000 copies in rounds of 8192, 8192 and 3616.
    const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kCopyChunk));
    const std::int32_t n = Read(area, chunk);
    // A file that shrank underneath us ends the copy as a failure.
    if (n <= 0) return false;
    // A short write to the target fails the copy; bytes of earlier rounds stay written.
    if (target.Write(area, static_cast<std::uint32_t>(n)) != n) return false;
    count -= static_cast<std::uint64_t>(n);
  }
  return true;
}

template <class W, class H>
std::int32_t CGenericRawFile<W, H>::WriteAt(const void* buffer, std::uint32_t count, std::uint64_t offset) {
  // Seeks through the output facet, which is this object, then writes there.
  if (streams::OutputStream::seekable->Seek(static_cast<std::int64_t>(offset), streams::Begin) ==
      streams::kSeekFailed) {
    return -1;
  }
  return Write(buffer, count);
}

template <class W, class H>
bool CGenericRawFile<W, H>::MayWrite(std::uint64_t count) {
  if (GetError() != streams::None) return false;
  if (this->readOnly) {
    SetError(streams::WriteFailed);
    return false;
  }
  // Example: limit 1000, position 900, count 200 gives false; the second test catches a sum that
  // wraps around.
  return position_ + count <= sizeLimit_ && position_ + count >= position_;
}

template <class W, class H>
void CGenericRawFile<W, H>::Wrote(std::uint64_t count) {
  // Writing inside the file leaves the size alone; only a position past the end extends it.
  position_ += count;
  if (position_ > size_) size_ = position_;
}

template <class W, class H>
std::int32_t CGenericRawFile<W, H>::Write(const void* buffer, std::uint32_t count) {
  // Results are int32, so larger counts are refused; MayWrite runs first, so this refusal records
  // no error.
  if (!MayWrite(count) || count > INT32_MAX) return -1;
  unsigned char small[kSmallStaging];
  // A failed allocation leaves the pointer null and this write uses the small area; a later large
  // write tries again.
  if (stagingBuffer_ == nullptr && count > kSmallStaging) {
    stagingBuffer_ = static_cast<unsigned char*>(std::malloc(kLargeStaging));
  }
  unsigned char* staging = stagingBuffer_ ? stagingBuffer_ : small;
  const std::uint32_t chunkSize = stagingBuffer_ ? kLargeStaging : kSmallStaging;
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::uint32_t done = 0;
  // The do-while makes a zero count still issue one zero-byte write.
  do {
    // Example: 150000 bytes with the large buffer go out as 65536, 65536 and 18928.
    const std::uint32_t chunk = std::min(count - done, chunkSize);
    if (chunk > 0) std::memcpy(staging, in + done, chunk);
    // A failed chunk records WriteFailed; chunks already sent are not undone, and position and
    // size are not advanced.
    if (!platform::WriteFile(this->handle, staging, chunk)) {
      SetError(streams::WriteFailed);
      return -1;
    }
    done += chunk;
  } while (done < count);
  // Position and size move only once every chunk is written.
  Wrote(count);
  return static_cast<std::int32_t>(count);
}

template <class W, class H>
std::int32_t CGenericRawFile<W, H>::WriteUnstaged(const void* buffer, std::uint32_t count) {
  // Same checks as Write, but the caller's buffer goes to the system in one call.
  if (!MayWrite(count) || count > INT32_MAX) return -1;
  if (!platform::WriteFile(this->handle, buffer, count)) {
    SetError(streams::WriteFailed);
    return -1;
  }
  Wrote(count);
  return static_cast<std::int32_t>(count);
}

template <class W, class H>
bool CGenericRawFile<W, H>::CopyRangeTo(CGenericRawFile& target, std::uint64_t count) {
  // The target's limit and error are checked before the system is asked; failing this check
  // records nothing on either file.
  if (GetError() != streams::None || !target.MayWrite(count)) return false;
  const platform::RangeCopy result = platform::CopyFileRange(this->handle, target.handle, count);
  // Each failure is recorded on the side it happened on, as the header describes.
  if (result == platform::RangeCopy::ReadFailed) SetError(streams::ReadFailed);
  if (result == platform::RangeCopy::WriteFailed) target.SetError(streams::WriteFailed);
  if (result != platform::RangeCopy::Done) return false;
  // On success both positions move by count; the source's size is unchanged and the target's grows
  // if passed.
  position_ += count;
  target.Wrote(count);
  return true;
}

template <class W, class H>
bool CGenericRawFile<W, H>::CloneFrom(const CGenericRawFile& source) {
  // Only an empty, writable, error-free file takes a clone, and only of a source that fits this
  // file's limit.
  if (GetError() != streams::None || this->readOnly || size_ != 0 || source.size_ > sizeLimit_) return false;
  if (!platform::CloneFile(source.handle, this->handle)) return false;
  // Only the size changes; the position stays at the start.
  size_ = source.size_;
  return true;
}

// The one instantiation, matching the extern template declaration that RawFile uses.
template class CGenericRawFile<TavFileWrap<DefaultAllocator>, TavFileWrap<DefaultAllocator>::Handle>;

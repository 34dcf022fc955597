#pragma once
// The unbuffered raw file every file of the system goes through: cached size
// and position, an upper bound for the position, and a sticky first error.
#include <cstdint>

#include "streams/allocator.h"
#include "streams/file_wrap.h"
#include "streams/stream.h"

// CreateNew is ours: it fails when the name exists, for temporary files.
// ReadThroughLink is ReadOnly that also opens through a symbolic link named as
// the file, for a link the user named on the command line. ReplaceOwn creates
// the file or replaces only a regular file of the running user's with no
// other name, for a file the user names in a folder others may write.
enum FileMode : std::int32_t {
  Create = 1,
  ReadOnly = 2,
  ReadWrite = 3,
  CreateNew = 4,
  ReadThroughLink = 5,
  ReplaceOwn = 6,
  // CreateNew, open to the running user alone (see platform::kCreatePrivate).
  CreatePrivate = 7
};

struct OpenRequest {
  const wchar_t* path;  // borrowed for the constructor only
  std::int32_t mode;    // FileMode
  // When set, `path` is a name inside this open folder (borrowed likewise).
  const platform::Directory* folder = nullptr;
};

inline constexpr std::uint64_t kNoSizeLimit = ~std::uint64_t{0};

template <class W, class H>
class CGenericRawFile : public streams::CFileStream, public W {
 public:
  // Opens the file; test GetError() afterwards (0: ready).
  CGenericRawFile(std::uint64_t sizeLimit, const OpenRequest& request);
  ~CGenericRawFile() override;
  CGenericRawFile(const CGenericRawFile&) = delete;
  CGenericRawFile& operator=(const CGenericRawFile&) = delete;

  bool SetSize(std::uint64_t newSize) override;

  std::uint64_t Seek(std::int64_t offset, std::int32_t origin) override;
  std::uint64_t GetSize() override { return size_; }
  std::uint64_t GetPosition() override { return position_; }

  std::int32_t ReadAt(void* buffer, std::uint32_t count, std::uint64_t offset) override;
  std::int32_t Read(void* buffer, std::uint32_t count) override;
  std::int32_t PeekAt(void* buffer, std::uint32_t count, std::uint64_t offset) override;
  bool CopyTo(streams::OutputStream& target, std::uint64_t count) override;

  std::int32_t WriteAt(const void* buffer, std::uint32_t count, std::uint64_t offset) override;
  std::int32_t Write(const void* buffer, std::uint32_t count) override;
  std::int32_t PokeAt(const void*, std::uint32_t, std::uint64_t) override { return -1; }
  // Write without the staging copy, in one call from the caller's buffer:
  // the system takes a large chunk (the cleaner's megabyte) far faster whole
  // than in staging-sized pieces.
  std::int32_t WriteUnstaged(const void* buffer, std::uint32_t count);

  // Copies `count` bytes from this file's position to `target`'s, inside the
  // system where it can; both positions advance. A failure of this side (also
  // this file ending early) records ReadFailed here; false with no error here
  // means the write side failed (recorded on `target` unless only its size
  // limit was in the way).
  bool CopyRangeTo(CGenericRawFile& target, std::uint64_t count);
  // Makes this (empty, writable) file a copy of all of `source` that shares
  // its blocks, where the file system can; false (and nothing changed) where
  // it cannot. The position stays at the start.
  bool CloneFrom(const CGenericRawFile& source);
  // True once a write larger than the small staging area has happened.
  bool HasLargeStagingBuffer() const { return stagingBuffer_ != nullptr; }
  const H& NativeHandle() const { return this->handle; }
  // What the open learnt about the file (nothing for one created new).
  const platform::FileFacts& Facts() const { return facts_; }

 private:
  // The checks every write and copy to this file make first; false leaves
  // the file as it was.
  bool MayWrite(std::uint64_t count);
  // Moves position and size past `count` written bytes.
  void Wrote(std::uint64_t count);

  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t sizeLimit_;
  platform::FileFacts facts_;
  unsigned char* stagingBuffer_ = nullptr;
};

using RawFile = CGenericRawFile<TavFileWrap<DefaultAllocator>, TavFileWrap<DefaultAllocator>::Handle>;
extern template class CGenericRawFile<TavFileWrap<DefaultAllocator>, TavFileWrap<DefaultAllocator>::Handle>;

#pragma once
// The platform file handle, wrapped for the raw file and parameterised by the
// allocator type it carries.
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/folder_files.h"

enum FileAccessFlags : std::uint32_t {
  AccessRead = 0x1,
  AccessWrite = 0x2,
  AccessReadAttributes = 0x10,
  AccessWriteAttributes = 0x20,
  ShareRestricted = 0x100,
  ShareAllowReaders = 0x10000,
  NoRedirection = 0x20000,
  BackupSemantics = 0x40000,
  SequentialScan = 0x100000,
  Overlapped = 0x400000,
  NoBuffering = 0x800000,
};

template <class A>
class TavFileWrap {
 public:
  using Handle = platform::FileHandle;

  // An invalid handle on failure; dispositions outside 1..7 fail without
  // asking the platform. With a folder, `path` is a name inside it.
  // `facts`, when given, receives what the open learnt about the file.
  static Handle Open(const platform::Directory* folder, const std::wstring& path, std::uint32_t accessFlags,
                     int disposition, platform::FinalLink finalLink = platform::FinalLink::Refuse,
                     platform::FileFacts* facts = nullptr) {
    if (disposition < platform::kCreateNew || disposition > platform::kCreatePrivate) return Handle();
    const std::uint32_t access = accessFlags & (AccessRead | AccessWrite);
    if (folder != nullptr) return platform::OpenFileIn(*folder, path, access, disposition, finalLink, facts);
    return platform::OpenFile(path, access, disposition, finalLink, facts);
  }

  std::uint64_t SetPointer(std::int64_t distance, std::int32_t method) {
    return platform::SetFilePointer(handle, distance, method);
  }

  bool Truncate(std::uint64_t length) {
    if (SetPointer(static_cast<std::int64_t>(length), platform::kSeekBegin) != length) return false;
    return platform::SetEndOfFile(handle, length);
  }

  void Close() { handle.Close(); }

 protected:
  Handle handle;
  bool readOnly = false;
  A allocator;
};

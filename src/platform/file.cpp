#include "platform/directory.h"
#include "platform/file.h"

namespace platform {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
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

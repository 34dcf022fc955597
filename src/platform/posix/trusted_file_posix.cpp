/*
 * Opens a settings file only after checking who could have changed it. Links are walked one at a
 * time with lstat, and each link's owner is checked. The final name is opened without following
 * links. Then fstat on that descriptor checks type, owner, group and other write bits, and size,
 * in that order, and the first failure becomes the refusal.
 */
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/text.h"
#include "platform/trusted_file.h"

namespace platform {
namespace {

constexpr int kMostLinks = 40;  // as the kernel's own limit

// Compares with the effective user, the one whose permissions the run has.
bool TrustedOwner(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

std::wstring OwnerText(uid_t owner) { return L"user " + std::to_wstring(owner); }

// Where the link at `link` leads, as a path; empty when it cannot be read.
std::string LinkTarget(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  // A target that fills the whole buffer may have been cut short, so it is treated as unreadable.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) return {};
  std::string result(target, static_cast<std::size_t>(n));
  if (result.front() == '/') return result;
  // A relative target is taken from the link's directory: /a/b pointing to c gives /a/c.
  const std::size_t slash = link.rfind('/');
  return slash == std::string::npos ? result : link.substr(0, slash + 1) + result;
}

}  // namespace

FileHandle OpenTrustedFile(const std::wstring& path, std::uint64_t maxSize, std::wstring& refusal) {
  refusal.clear();
  std::string current = ToNative(path);
  for (int links = 0;; ++links) {
    struct stat st{};
    if (::lstat(current.c_str(), &st) != 0) return FileHandle();
    if (!S_ISLNK(st.st_mode)) break;
    if (!TrustedOwner(st.st_uid)) {
      refusal = L"the link [" + FromNative(current) + L"] on the way to it belongs to " + OwnerText(st.st_uid);
      return FileHandle();
    }
    // This is reached with 40 links already followed, so chains of at most 40 links pass.
    if (links == kMostLinks) {
      errno = ELOOP;
      return FileHandle();
    }
    current = LinkTarget(current);
    if (current.empty()) return FileHandle();
  }
  // The last name is opened as checked: a link put there meanwhile fails the open.
  const int fd = ::open(current.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FileHandle();
  FileHandle file(fd);
  struct stat st{};
  if (::fstat(fd, &st) != 0) return FileHandle();
  if (!S_ISREG(st.st_mode)) {
    refusal = L"it is not a regular file";
  } else if (!TrustedOwner(st.st_uid)) {
    refusal = L"it belongs to " + OwnerText(st.st_uid) + L", neither to the user running the cleaner nor to root";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refusal = L"it is writable by group or others";
  } else if (static_cast<std::uint64_t>(st.st_size) > maxSize) {
    refusal = L"it is larger than " + std::to_wstring(maxSize) + L" bytes";
  }
  if (!refusal.empty()) return FileHandle();
  // O_NONBLOCK only kept a FIFO from blocking the open; it is cleared before the caller reads.
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return FileHandle();
  return file;
}

}  // namespace platform

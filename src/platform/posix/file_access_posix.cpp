#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/file_access.h"

namespace platform {
namespace {

// The POSIX access list as the kernel stores it; copied as bytes, so no
// library is needed to read or write it.
constexpr const char* kAccessList = "system.posix_acl_access";
constexpr mode_t kSetIdBits = S_ISUID | S_ISGID;

// An attribute's value: `missing` where the file (or its file system) has
// none, `ok` false on any other failure.
struct Attribute {
  bool ok = true;
  bool missing = false;
  std::string value;
};

bool NoSuchAttribute(int error) { return error == ENODATA || error == ENOTSUP; }

Attribute ReadAttribute(int fd, const char* name) {
  Attribute attribute;
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) {
      attribute.missing = NoSuchAttribute(errno);
      attribute.ok = attribute.missing;
      return attribute;
    }
    attribute.value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name, attribute.value.data(), attribute.value.size());
    if (got >= 0) {
      attribute.value.resize(static_cast<std::size_t>(got));
      return attribute;
    }
    if (errno != ERANGE) {  // ERANGE: it grew meanwhile, ask again
      attribute.missing = NoSuchAttribute(errno);
      attribute.ok = attribute.missing;
      return attribute;
    }
  }
}

// The names of the file's user.* attributes; nullopt on failure.
std::optional<std::string> UserAttributeNames(int fd) {
  std::string names;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return NoSuchAttribute(errno) ? std::optional<std::string>("") : std::nullopt;
    if (size == 0) return std::string();  // most files have none
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return std::nullopt;
  }
  std::string user;
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = names.find('\0', at);
    const std::string name = names.substr(at, end - at);
    if (name.rfind("user.", 0) == 0) user += name + '\0';
    at = end == std::string::npos ? names.size() : end + 1;
  }
  return user;
}

bool CopyUserAttributes(int from, int to) {
  const std::optional<std::string> names = UserAttributeNames(from);
  if (!names) return false;
  for (std::size_t at = 0; at < names->size(); at = names->find('\0', at) + 1) {
    const char* name = names->c_str() + at;
    const Attribute attribute = ReadAttribute(from, name);
    if (!attribute.ok) return false;
    if (attribute.missing) continue;  // removed meanwhile
    if (::fsetxattr(to, name, attribute.value.data(), attribute.value.size(), 0) != 0) return false;
  }
  return true;
}

uid_t RunningUser() {
  static const uid_t user = ::geteuid();
  return user;
}

// The owner a copy gets: the model's where we may give files away, else ours.
uid_t CopyOwner(const FileFacts& model) { return RunningUser() == 0 ? model.owner : RunningUser(); }

}  // namespace

AccessCopy CopyAccess(const FileHandle& from, const FileFacts& fromFacts, const FileHandle& to) {
  AccessCopy copy;
  copy.setIdDropped = (fromFacts.mode & kSetIdBits) != 0;
  const int fd = to.Native();
  // The file is private to us still: each step below keeps it no wider than
  // the input, in this order. A folder's default access list gave it named
  // entries, masked to nothing by its private mode until removed.
  // Steps that would change nothing are left out: file systems without
  // owners or modes (FAT, for one) refuse them.
  struct stat now{};
  if (::fstat(fd, &now) != 0) return copy;
  if ((now.st_uid != CopyOwner(fromFacts) || now.st_gid != fromFacts.group) &&
      ::fchown(fd, RunningUser() == 0 ? fromFacts.owner : static_cast<uid_t>(-1), fromFacts.group) != 0) {
    return copy;
  }
  const Attribute list = ReadAttribute(from.Native(), kAccessList);
  if (!list.ok) return copy;
  if (list.missing) {
    // Removing a list leaves the permission bits as they were. Asked first:
    // a removal, even of nothing, costs a journal transaction, and most
    // folders pass on no list.
    if (::fgetxattr(fd, kAccessList, nullptr, 0) >= 0 && ::fremovexattr(fd, kAccessList) != 0 &&
        !NoSuchAttribute(errno)) {
      return copy;
    }
  } else if (::fsetxattr(fd, kAccessList, list.value.data(), list.value.size(), 0) != 0 || ::fstat(fd, &now) != 0) {
    // Setting the input's list also sets the permission bits it implies.
    return copy;
  }
  const mode_t mode = static_cast<mode_t>(fromFacts.mode & (0777 | S_ISVTX)) | S_IRUSR | S_IWUSR;
  if ((now.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) return copy;
  // security.* (file capabilities among them) and trusted.* are left off,
  // as the set-id bits are: they grant, they do not describe.
  copy.done = CopyUserAttributes(from.Native(), fd);
  return copy;
}

bool SealAccess(const FileHandle& to, const FileFacts& fromFacts) {
  // CopyAccess left the bits exact unless it had to add the owner's.
  if ((fromFacts.mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR)) return true;
  return ::fchmod(to.Native(), static_cast<mode_t>(fromFacts.mode & (0777 | S_ISVTX))) == 0;
}

bool GrantsNoMoreThan(const FileHandle& file, const FileFacts& fileFacts, const FileHandle& model,
                      const FileFacts& modelFacts) {
  if (fileFacts.owner != CopyOwner(modelFacts) || fileFacts.links != 1 || (fileFacts.mode & kSetIdBits) != 0) {
    return false;
  }
  if ((fileFacts.mode & 0777 & ~modelFacts.mode) != 0) return false;
  // Group bits mean another group's access when the group is another.
  if (fileFacts.group != modelFacts.group && (fileFacts.mode & 0070) != 0) return false;
  // An access list names users and groups the bits do not: equal, or none.
  const Attribute fileList = ReadAttribute(file.Native(), kAccessList);
  const Attribute modelList = ReadAttribute(model.Native(), kAccessList);
  return fileList.ok && modelList.ok && fileList.missing == modelList.missing && fileList.value == modelList.value;
}

}  // namespace platform

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory.h"
#include "platform/text.h"

namespace platform {
namespace {

struct FileSystemType {
  unsigned long magic;
  const char* name;  // for readers of this table only
};

// File systems a walk never enters: kernel and process views, whose "files"
// are not user data (and some of which change the system when written), and
// network file systems, which the cleaner must not rewrite from afar. The
// device file system (devtmpfs) cannot be told from tmpfs by its type; its
// device nodes are passed over by the walk anyway. FUSE is walked: it carries
// local NTFS and exFAT disks as often as remote ones.
constexpr std::array<FileSystemType, 30> kRefusedFileSystems = {{
    {0x9fa0, "proc"},
    {0x62656572, "sysfs"},
    {0x1cd1, "devpts"},
    {0x27e0eb, "cgroup"},
    {0x63677270, "cgroup2"},
    {0x64626720, "debugfs"},
    {0x74726163, "tracefs"},
    {0x73636673, "securityfs"},
    {0x6165676c, "pstore"},
    {0xcafe4a11, "bpf"},
    {0x62656570, "configfs"},
    {0x65735543, "fusectl"},
    {0x19800202, "mqueue"},
    {0x958458f6, "hugetlbfs"},
    {0xde5e81e4, "efivarfs"},
    {0xf97cff8c, "selinuxfs"},
    {0x43415d53, "smackfs"},
    {0x42494e4d, "binfmt_misc"},
    {0x0187, "autofs"},
    {0x6e736673, "nsfs"},
    {0x67596969, "rpc_pipefs"},
    {0x6969, "nfs"},
    {0x517b, "smb"},
    {0xff534d42, "cifs"},
    {0xfe534d42, "smb2"},
    {0x564c, "ncp"},
    {0x73757245, "coda"},
    {0x5346414f, "afs"},
    {0x00c36400, "ceph"},
    {0x01021997, "9p"},
}};

bool IsRefused(const struct statfs& info) {
  const auto type = static_cast<unsigned long>(info.f_type) & 0xffffffffUL;
  return std::any_of(kRefusedFileSystems.begin(), kRefusedFileSystems.end(),
                     [type](const FileSystemType& refused) { return refused.magic == type; });
}

// Looking up "." inside needs the search permission that every name inside
// needs: without it the directory can be listed but nothing in it opened.
Directory Adopt(int fd) {
  if (fd < 0) return Directory();
  struct stat st{};
  struct stat self{};
  if (::fstat(fd, &st) != 0 || ::fstatat(fd, ".", &self, 0) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return Directory();
  }
  return Directory(fd, DirectoryId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
}

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

EntryKind KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISLNK(mode)) return EntryKind::Symlink;
  return EntryKind::Other;
}

EntryKind KindOf(int directoryFd, const dirent& entry) {
  switch (entry.d_type) {
    case DT_DIR: return EntryKind::Directory;
    case DT_REG: return EntryKind::Regular;
    case DT_LNK: return EntryKind::Symlink;
    case DT_UNKNOWN: break;
    default: return EntryKind::Other;
  }
  // Some file systems leave the type to a separate look-up.
  struct stat st{};
  if (::fstatat(directoryFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
  return KindOf(st.st_mode);
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// A listed name, kept in one buffer with the others so that sorting moves
// only these few numbers.
struct Listed {
  std::uint64_t prefix;  // the first eight bytes, big-endian, zero-padded
  std::size_t offset;
  std::size_t size;
  EntryKind kind;
};

std::uint64_t PrefixOf(const char* name) {
  std::uint64_t prefix = 0;
  for (int i = 0; i < 8; ++i) {
    prefix <<= 8;
    if (*name != '\0') prefix |= static_cast<unsigned char>(*name++);
  }
  return prefix;
}

}  // namespace

void Directory::Close() {
  if (fd_ >= 0) {
    const int saved = errno;
    ::close(fd_);
    errno = saved;
    fd_ = -1;
  }
}

Directory OpenDirectory(const std::wstring& path, FinalLink finalLink) {
  const int flags = finalLink == FinalLink::Follow ? kDirectoryFlags & ~O_NOFOLLOW : kDirectoryFlags;
  return Adopt(::open(ToNative(path).c_str(), flags));
}

Directory OpenSubdirectory(const Directory& parent, const std::wstring& name) {
  return Adopt(::openat(parent.Native(), ToNative(name).c_str(), kDirectoryFlags));
}

bool ReadDirectory(const Directory& directory, std::vector<DirectoryItem>& items) {
  items.clear();
  // The listing gets its own descriptor: closedir closes it, the directory's stays.
  const int fd = ::fcntl(directory.Native(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  std::unique_ptr<DIR, DirCloser> listing(::fdopendir(fd));
  if (!listing) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return false;
  }
  ::rewinddir(listing.get());
  std::vector<Listed> listed;
  std::string names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) {
      if (errno != 0) return false;
      break;
    }
    const std::size_t size = std::strlen(entry->d_name);
    listed.push_back(Listed{PrefixOf(entry->d_name), names.size(), size, KindOf(directory.Native(), *entry)});
    names.append(entry->d_name, size);
  }
  const auto name = [&names](const Listed& l) { return std::string_view(names).substr(l.offset, l.size); };
  // Byte order of the names; the prefix settles most comparisons as one number.
  std::sort(listed.begin(), listed.end(), [&](const Listed& a, const Listed& b) {
    return a.prefix != b.prefix ? a.prefix < b.prefix : name(a) < name(b);
  });
  items.reserve(listed.size());
  for (const Listed& found : listed) items.push_back(DirectoryItem{FromNative(name(found)), found.kind, found.size});
  return true;
}

bool IsWalkableFileSystem(const Directory& directory) {
  struct statfs info{};
  if (::fstatfs(directory.Native(), &info) != 0) return true;
  return !IsRefused(info);
}

bool IsOnWalkableFileSystem(const std::wstring& path) {
  struct statfs info{};
  if (::statfs(ToNative(path).c_str(), &info) != 0) return true;
  return !IsRefused(info);
}

bool LeadsToRegularFile(const std::wstring& path) {
  struct stat st{};
  return ::stat(ToNative(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::size_t MaxPathBytes() { return PATH_MAX - 1; }
ErrorCode PathTooLongError() { return ENAMETOOLONG; }

}  // namespace platform

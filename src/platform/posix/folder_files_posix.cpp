/*
 * Runs file operations by name relative to an open folder's descriptor, so each name is resolved
 * inside that folder rather than through a full path. Look-ups do not follow a final symbolic link
 * and report on the link itself, while opening goes through the shared OpenAt. Renames stay within
 * one folder, with a no-replace variant that falls back to asking first when the kernel refuses
 * the flag. Durability comes from fsync of the folder and one syncfs per device for written files.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/folder_files.h"
#include "platform/posix/file_calls.h"
#include "platform/text.h"

namespace platform {
namespace {

// AT_SYMLINK_NOFOLLOW makes a name that is a symbolic link describe the link, so a dangling link
// still counts as present.
bool StatIn(const Directory& folder, const std::wstring& name, struct stat& st) {
  return ::fstatat(folder.Native(), ToNative(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

FileHandle OpenFileIn(const Directory& folder, const std::wstring& name, std::uint32_t access, int disposition,
                      FinalLink finalLink, FileFacts* facts) {
  return OpenAt(folder.Native(), ToNative(name), access, disposition, finalLink, facts);
}

std::optional<PathAttributes> GetAttributesIn(const Directory& folder, const std::wstring& name) {
  struct stat st{};
  if (!StatIn(folder, name, st)) return std::nullopt;
  return AttributesOf(st.st_mode);
}

std::optional<FileId> GetFileIdIn(const Directory& folder, const std::wstring& name) {
  struct stat st{};
  if (!StatIn(folder, name, st)) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<std::uint32_t> GetOwnerIn(const Directory& folder, const std::wstring& name) {
  struct stat st{};
  if (!StatIn(folder, name, st)) return std::nullopt;
  return static_cast<std::uint32_t>(st.st_uid);
}

bool RenameIn(const Directory& folder, const std::wstring& from, const std::wstring& to) {
  return ::renameat(folder.Native(), ToNative(from).c_str(), folder.Native(), ToNative(to).c_str()) == 0;
}

NewName RenameInToNewName(const Directory& folder, const std::wstring& from, const std::wstring& to) {
  if (::renameat2(folder.Native(), ToNative(from).c_str(), folder.Native(), ToNative(to).c_str(), RENAME_NOREPLACE) ==
      0) {
    return NewName::Done;
  }
  // EEXIST here means the kernel checked the name and refused, with nothing moved.
  if (errno == EEXIST) return NewName::NameTaken;
  // File systems without the flag: ask first, then rename.
  if (errno == EINVAL) {
    struct stat st{};
    // Any entry found, a dangling link included, counts as taken, as it would with the flag.
    if (StatIn(folder, to, st)) return NewName::NameTaken;
    if (RenameIn(folder, from, to)) return NewName::Done;
  }
  return NewName::Failed;
}

bool RemoveIn(const Directory& folder, const std::wstring& name) {
  return ::unlinkat(folder.Native(), ToNative(name).c_str(), 0) == 0;
}

bool SyncFolder(const Directory& folder) { return ::fsync(folder.Native()) == 0; }

std::vector<bool> SyncWrittenFiles(const std::vector<NameIn>& files) {
  // One syncfs per device serves every file on it.
  std::vector<bool> synced(files.size(), false);
  std::vector<std::pair<std::uint64_t, bool>> devices;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Files are grouped by their folder's device, so the folder and the file must share a device
    // for the sync to cover it.
    const std::uint64_t device = files[i].folder->Id().device;
    auto known = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.first == device; });
    if (known == devices.end()) {
      // Example: three files, two in folders on device 5 and one on device 8, cost two syncfs
      // calls, and the first two share one result.
      devices.emplace_back(device, ::syncfs(files[i].folder->Native()) == 0);
      known = devices.end() - 1;
    }
    synced[i] = known->second;
  }
  return synced;
}

std::optional<std::uint64_t> FreeSpaceIn(const Directory& folder) {
  struct statvfs info{};
  if (::fstatvfs(folder.Native(), &info) != 0) return std::nullopt;
  // f_bavail counts blocks free to unprivileged users; 1000 blocks of 4096 bytes give 4096000.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::uint32_t RunningUserId() { return static_cast<std::uint32_t>(::geteuid()); }

}  // namespace platform

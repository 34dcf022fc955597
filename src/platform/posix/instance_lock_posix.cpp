#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/instance_lock.h"
#include "platform/text.h"

namespace platform {
namespace {
// An abstract address has no file behind it: the kernel drops it with the
// last descriptor, so no stale lock can outlive its holder.
constexpr std::size_t kMaxAbstractName = sizeof(sockaddr_un::sun_path) - 1;

// A name too long for an abstract address keeps its first bytes followed by a
// digest of the whole name, so distinct long names still get distinct locks.
std::string AbstractName(const std::string& name) {
  if (name.size() <= kMaxAbstractName) return name;
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char byte : name) {
    hash = (hash ^ byte) * 1099511628211ull;
  }
  char digest[18];
  std::snprintf(digest, sizeof digest, "#%016llx", static_cast<unsigned long long>(hash));
  return name.substr(0, kMaxAbstractName - 17) + digest;
}
}  // namespace

InstanceLock TakeInstanceLock(const std::wstring& name) {
  // Per user: another user's run must not hold ours off, nor ours theirs.
  const std::string address = AbstractName(ToNative(name) + "-" + std::to_string(::geteuid()));
  // Close-on-exec, so no child started later keeps the lock alive after us.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return InstanceLock::Unavailable;
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  std::memcpy(where.sun_path + 1, address.data(), address.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), length) == 0) {
    return InstanceLock::Taken;  // the descriptor stays open until the process ends
  }
  const int error = errno;
  ::close(fd);
  return error == EADDRINUSE ? InstanceLock::HeldByAnother : InstanceLock::Unavailable;
}

}  // namespace platform

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cwctype>
#include <optional>

#include "platform/machine_id.h"
#include "platform/posix/machine_id_files.h"
#include "platform/text.h"

namespace platform {
namespace {
constexpr std::size_t kMaxIdBytes = 2046;

// The file's first line; nullopt when it cannot be opened as a regular file.
// The files may be symbolic links to one another, so links are followed; a
// FIFO under the name must not block the report.
std::optional<std::string> ReadFirstLine(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info{};
  std::string text(kMaxIdBytes, '\0');
  ssize_t got = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    do {
      got = ::read(fd, text.data(), text.size());
    } while (got < 0 && errno == EINTR);
  }
  ::close(fd);
  if (got < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
  return text.substr(0, text.find_first_of("\r\n"));
}
}  // namespace

std::vector<std::string> MachineIdFiles() { return {"/etc/machine-id", "/var/lib/dbus/machine-id"}; }

std::wstring ReadMachineIdFrom(const std::vector<std::string>& files) {
  for (const std::string& path : files) {
    // An image may ship an empty file that first boot fills in.
    if (const auto line = ReadFirstLine(path); line && !line->empty()) {
      std::wstring id = FromNative(*line);
      for (wchar_t& ch : id) ch = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(ch)));
      return id;
    }
  }
  return {};
}

std::wstring ReadMachineId() { return ReadMachineIdFrom(MachineIdFiles()); }

}  // namespace platform

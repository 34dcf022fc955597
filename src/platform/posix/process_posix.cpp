#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

#include "platform/process.h"
#include "platform/text.h"

namespace platform {

std::wstring ExecutablePath() {
  // The link's target can be of any length; grow until it fits.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return ExecutablePathFallback();
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return FromNative(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The program never forks: asked once.
std::uint32_t ProcessId() {
  static const auto id = static_cast<std::uint32_t>(::getpid());
  return id;
}

bool ProcessIsRunning(std::uint32_t processId) {
  if (processId == 0 || processId > static_cast<std::uint32_t>(INT32_MAX)) return false;
  return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno != ESRCH;
}

void PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is taken, which is this one.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
#ifdef __GLIBC__
  // Freed heap stays with the process up to this much instead of going back
  // at once: a walk frees and reuses its listings a directory at a time, and
  // every page given back costs a fault when it is needed again.
  ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
}

bool GetLocalTime(LocalTime& time) {
  time = LocalTime{};
  struct timeval now{};
  if (::gettimeofday(&now, nullptr) != 0) return false;
  const std::time_t seconds = now.tv_sec;
  struct tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return false;
  time.year = local.tm_year + 1900;
  time.month = local.tm_mon + 1;
  time.day = local.tm_mday;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  time.millisecond = static_cast<int>(now.tv_usec / 1000);
  return true;
}

}  // namespace platform

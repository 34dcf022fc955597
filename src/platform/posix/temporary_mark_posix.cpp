#include <signal.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <string_view>

#include "platform/temporary_mark.h"
#include "platform/posix/small_file.h"

namespace platform {
namespace {
// "<boot id> <process id> <start time>". The superuser's runs keep it in a
// trusted.* attribute, which no other user can write or read: their
// temporaries belong to the inputs' owners, who could forge a user.* one.
// Other users' runs keep it in a user.* attribute of their own files.
const char* MarkAttribute() {
  static const char* const name = ::geteuid() == 0 ? "trusted.vaultmoth.run" : "user.vaultmoth.run";
  return name;
}

std::optional<std::string> BootId() {
  std::optional<std::string> id = ReadSmallFile("/proc/sys/kernel/random/boot_id", 4096);
  if (!id) return std::nullopt;
  id->erase(id->find_last_not_of('\n') + 1);
  if (id->empty() || id->find_first_not_of("0123456789abcdef-") != std::string::npos) return std::nullopt;
  return id;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// When the process started, in clock ticks since the boot: the 22nd field
// of its stat line. Its name (the 2nd, in parentheses) may hold spaces and
// parentheses of its own, so the fields are counted from the last ')'.
std::optional<std::uint64_t> ProcessStart(const std::string& process) {
  const std::optional<std::string> stat = ReadSmallFile("/proc/" + process + "/stat", 4096);
  if (!stat) return std::nullopt;
  const std::size_t nameEnd = stat->rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::size_t at = nameEnd + 1;
  for (int field = 3; at < stat->size(); ++field) {
    const std::size_t start = stat->find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(stat->find(' ', start), stat->size());
    std::uint64_t ticks = 0;
    if (field == 22) {
      if (!ParseNumber(std::string_view(*stat).substr(start, end - start), ticks)) break;
      return ticks;
    }
    at = end;
  }
  return std::nullopt;
}

// Asked once: none of it changes while the process runs.
const std::optional<std::string>& ThisRunsMark() {
  static const std::optional<std::string> mark = []() -> std::optional<std::string> {
    const std::optional<std::string> boot = BootId();
    const std::optional<std::uint64_t> start = ProcessStart("self");
    if (!boot || !start) return std::nullopt;
    return *boot + " " + std::to_string(::getpid()) + " " + std::to_string(*start);
  }();
  return mark;
}
}  // namespace

bool MarkAsThisRunsTemporary(const FileHandle& file) {
  const std::optional<std::string>& mark = ThisRunsMark();
  if (mark && ::fsetxattr(file.Native(), MarkAttribute(), mark->data(), mark->size(), 0) == 0) return true;
  return RemoveTemporaryMark(file);
}

bool RemoveTemporaryMark(const FileHandle& file) {
  // ENOTSUP: a file system that keeps no user attributes holds no mark.
  return ::fremovexattr(file.Native(), MarkAttribute()) == 0 || errno == ENODATA || errno == ENOTSUP;
}

std::optional<RunMark> ReadTemporaryMark(const FileHandle& file) {
  char value[128];
  const ssize_t size = ::fgetxattr(file.Native(), MarkAttribute(), value, sizeof value);
  if (size <= 0) return std::nullopt;
  const std::string_view text(value, static_cast<std::size_t>(size));
  const std::size_t first = text.find(' ');
  if (first == 0 || first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  RunMark mark;
  mark.boot = text.substr(0, first);
  if (mark.boot.find_first_not_of("0123456789abcdef-") != std::string::npos ||
      !ParseNumber(text.substr(first + 1, second - first - 1), mark.processId) ||
      !ParseNumber(text.substr(second + 1), mark.processStart) || mark.processId == 0 ||
      mark.processId > static_cast<std::uint32_t>(INT_MAX)) {
    return std::nullopt;
  }
  return mark;
}

bool MarkProvesItsMaker() { return ::geteuid() == 0; }

bool RunHasEnded(const RunMark& mark) {
  const std::optional<std::string> boot = BootId();
  if (!boot) return false;
  if (*boot != mark.boot) return true;
  if (::kill(static_cast<pid_t>(mark.processId), 0) != 0 && errno == ESRCH) return true;
  // The id may have gone to another process since: it started later. One
  // that ended meanwhile is told apart by the next run.
  const std::optional<std::uint64_t> start = ProcessStart(std::to_string(mark.processId));
  return start && *start != mark.processStart;
}

}  // namespace platform

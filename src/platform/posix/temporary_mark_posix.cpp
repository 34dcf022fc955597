#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <string_view>
#include <vector>

#include "platform/machine_id.h"
#include "platform/posix/small_file.h"
#include "platform/temporary_mark.h"
#include "platform/text.h"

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

// The machine, so that a run on another machine sharing the file system is
// never taken for one of an earlier boot of this one.
std::optional<std::string> MachineId() {
  const std::string id = ToNative(ReadMachineId());
  if (id.empty() || id.find_first_not_of("0123456789ABCDEF") != std::string::npos) return std::nullopt;
  return id;
}

// The process ids' namespace: an id means another process in another one
// (a container), whose processes this one cannot see.
std::optional<std::uint64_t> ProcessIdSpace() {
  struct stat space{};
  if (::stat("/proc/self/ns/pid", &space) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(space.st_ino);
}

// The mark's fields, in the order written: machine, boot, process id space,
// process id, start time.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    fields.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

bool IsId(std::string_view text, std::string_view digits) {
  return !text.empty() && text.find_first_not_of(digits) == std::string_view::npos;
}

// Asked once: none of it changes while the process runs.
const std::optional<std::string>& ThisRunsMark() {
  static const std::optional<std::string> mark = []() -> std::optional<std::string> {
    const std::optional<std::string> machine = MachineId();
    const std::optional<std::string> boot = BootId();
    const std::optional<std::uint64_t> space = ProcessIdSpace();
    const std::optional<std::uint64_t> start = ProcessStart("self");
    if (!machine || !boot || !space || !start) return std::nullopt;
    return *machine + " " + *boot + " " + std::to_string(*space) + " " + std::to_string(::getpid()) + " " +
           std::to_string(*start);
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
  char value[256];
  const ssize_t size = ::fgetxattr(file.Native(), MarkAttribute(), value, sizeof value);
  if (size <= 0) return std::nullopt;
  const std::vector<std::string_view> fields = Fields(std::string_view(value, static_cast<std::size_t>(size)));
  RunMark mark;
  if (fields.size() != 5 || !IsId(fields[0], "0123456789ABCDEF") || !IsId(fields[1], "0123456789abcdef-") ||
      !ParseNumber(fields[2], mark.processIdSpace) || !ParseNumber(fields[3], mark.processId) ||
      !ParseNumber(fields[4], mark.processStart) || mark.processId == 0 ||
      mark.processId > static_cast<std::uint32_t>(INT_MAX)) {
    return std::nullopt;
  }
  mark.machine = fields[0];
  mark.boot = fields[1];
  return mark;
}

bool MarkProvesItsMaker() { return ::geteuid() == 0; }

bool RunHasEnded(const RunMark& mark) {
  // Another machine's runs, and runs whose process ids this one cannot see,
  // may still be going.
  const std::optional<std::string> machine = MachineId();
  const std::optional<std::string> boot = BootId();
  const std::optional<std::uint64_t> space = ProcessIdSpace();
  if (!machine || !boot || !space || *machine != mark.machine) return false;
  if (*boot != mark.boot) return true;
  if (*space != mark.processIdSpace) return false;
  if (::kill(static_cast<pid_t>(mark.processId), 0) != 0 && errno == ESRCH) return true;
  // The id may have gone to another process since: it started later. One
  // that ended meanwhile is told apart by the next run.
  const std::optional<std::uint64_t> start = ProcessStart(std::to_string(mark.processId));
  return start && *start != mark.processStart;
}

}  // namespace platform

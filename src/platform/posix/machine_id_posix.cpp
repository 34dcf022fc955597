#include <algorithm>
#include <cwctype>
#include <optional>

#include "platform/machine_id.h"
#include "platform/posix/machine_id_files.h"
#include "platform/posix/small_file.h"
#include "platform/text.h"

namespace platform {
namespace {
constexpr std::size_t kMaxIdBytes = 2046;

// The file's first line; nullopt when it cannot be read as a regular file.
std::optional<std::string> ReadFirstLine(const std::string& path) {
  std::optional<std::string> text = ReadSmallFile(path, kMaxIdBytes);
  if (text) text->erase(std::min(text->find_first_of("\r\n"), text->size()));
  return text;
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

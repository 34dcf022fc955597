#include "platform/command_line.h"

namespace platform {
// Paths never start with "/" or "-" here, so either marks a switch.
bool IsSwitchArgument(const std::wstring& argument) {
  return !argument.empty() && (argument[0] == L'/' || argument[0] == L'-');
}
}  // namespace platform

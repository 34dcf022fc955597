/*
 * Tells switch arguments from other arguments.
 */
#include "platform/command_line.h"

namespace platform {
bool IsSwitchArgument(const std::wstring& argument) {
  if (argument.empty()) return false;
  if (argument[0] == L'-') return true;
  // A slash marks a switch only in two characters, as "/h"; longer arguments are not switches.
  return argument[0] == L'/' && argument.size() == 2;
}
}  // namespace platform

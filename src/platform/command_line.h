#pragma once
#include <string>

namespace platform {
// Whether a command-line argument is written as a switch. On POSIX an
// absolute path also starts with "/", so there a "/" switch is exactly two
// characters long ("/s", "/?"); "-" switches keep any length ("-silent").
bool IsSwitchArgument(const std::wstring& argument);
}  // namespace platform

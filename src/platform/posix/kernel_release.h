#pragma once
// Reading a Linux kernel release text. POSIX only.
#include <string_view>

#include "platform/os_version.h"

namespace platform {

// "6.1.0-18-amd64" gives 6, 1, 0: the leading "major[.minor[.patch]]"
// numbers, anything after them ignored; a missing minor or patch is 0. Major
// 0 when the text does not start with a number or a number does not fit
// 32 bits. Service pack 0, product type 1 (workstation).
OsVersion ParseKernelRelease(std::string_view release);

}  // namespace platform

#pragma once
// Where a POSIX system keeps its machine identifier. POSIX only.
#include <string>
#include <vector>

namespace platform {

// systemd's file, then the older D-Bus copy.
std::vector<std::string> MachineIdFiles();

// The first line (of at most 2046 bytes) of the first regular file in `files`
// whose first line is not empty, upper-cased; empty when there is none.
std::wstring ReadMachineIdFrom(const std::vector<std::string>& files);

}  // namespace platform

#pragma once
// The identifier the system keeps for this machine.
#include <string>

namespace platform {

// The machine identifier, upper-cased and without line end; empty when the
// system keeps none or it cannot be read.
std::wstring ReadMachineId();

}  // namespace platform

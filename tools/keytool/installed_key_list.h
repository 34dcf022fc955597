#pragma once
// The key list an installed package carries, found from the key tool's own
// executable so that any install prefix works:
// <directory of the executable>/../share/vaultmoth-cleaner/keys.txt
#include <string>

std::string InstalledKeyListPath();

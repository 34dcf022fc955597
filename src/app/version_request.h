#pragma once
#include <string>
#include <vector>

// True when the exact argument "--version" comes before any "--"; argument 0
// (the program itself) is not looked at. Answered before anything else runs:
// no run log, no banner.
bool AsksForVersion(const std::vector<std::wstring>& arguments);

// Writes "vaultmoth-cleaner <version>" and a line end to standard output.
void PrintVersion();

#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "targets/file_in_folder.h"

class VaultmothQCleaner;

// Exit codes of a run.
inline constexpr int kExitDone = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitAnotherInstance = 6;
inline constexpr int kExitUnsupportedPlatform = 8;
inline constexpr int kExitInitFailed = 9;

// The whole run, in its fixed order; arguments[0] is the program itself.
// Exceptions are not caught here.
int RunCleaner(const std::vector<std::wstring>& arguments);

// Deferred: its content gave no evidence about a key not yet confirmed; it
// is to be treated again at the end of the walk.
enum CleanResult : std::uint8_t { Infected = 1, Cleaned = 2, Failed = 4, Deferred = 8 };

// Treats one file: the check (unless forced), a progress line, the clean.
std::uint8_t CleanTarget(VaultmothQCleaner& cleaner, const FileInFolder& file, bool forced);
// The clean alone (progress line, the cleaner's clean, the batch), for a
// file already checked and counted.
std::uint8_t TreatFile(VaultmothQCleaner& cleaner, const FileInFolder& file);

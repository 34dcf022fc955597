#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "staging/name_claims.h"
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

// Files that wait for the end of the run, in the order they came, with the
// names each will move, create or replace.
class DeferredFiles {
 public:
  void Add(const FileInFolder& file);
  // Whether `file` itself waits here (a target may name it again).
  bool Holds(const FileInFolder& file) const;
  // Whether `file`'s own names meet those of a file waiting here.
  bool Meets(const FileInFolder& file) const;
  const std::vector<FileInFolder>& Files() const { return files_; }

 private:
  std::vector<FileInFolder> files_;
  NameClaims claims_;
};

// Treats one file: the check (unless forced), a progress line, the clean; a
// file whose names meet a deferred file's is deferred behind it.
std::uint8_t CleanTarget(VaultmothQCleaner& cleaner, const FileInFolder& file, bool forced,
                         const DeferredFiles& deferred);
// The clean alone (progress line, the cleaner's clean, the batch), for a
// file already checked and counted.
std::uint8_t TreatFile(VaultmothQCleaner& cleaner, const FileInFolder& file);

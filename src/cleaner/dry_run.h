#pragma once
// A dry run ("/n") decides each file as a real run with the same switches
// would, from the key to the type check of its decrypted sample and end and
// the rules for an output already there, and tells "would clean" or "would
// not clean" with the reason; nothing is created, renamed or written.
#include <optional>
#include <string>

#include "cleaner/decrypt_pass.h"
#include "platform/file.h"
#include "staging/space_needs.h"
#include "targets/file_in_folder.h"

// `existing`: what holds the output's name; `needed`: what the output would
// take on its file system. kCleanDone (the file's record then says
// "listed"), kCleanDeferred, or kCleanNotDone once the reason is told.
int DecideWithoutCleaning(const FileToRestore& restore, const FileInFolder& file,
                          const std::optional<platform::PathAttributes>& existing, std::uint64_t needed,
                          SpaceNeeds& space, ProgressLine& progress);

// An output already in place from a run cut short: the real run only moves
// the input aside. kCleanDone.
int WouldMoveAsideOnly(const std::wstring& path);

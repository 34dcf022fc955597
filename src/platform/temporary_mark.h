#pragma once
// A mark on a temporary output naming the run that writes it: the boot, the
// process and when that process started. Anyone can give a file a
// temporary's name; the mark is what lets a later run tell the temporary of
// a run that is over (safe to remove) from a user's file or from one that a
// live run is still writing. Where the system keeps no marks, no file ever
// carries one, and so no file is ever taken for such a temporary.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"

namespace platform {

struct RunMark {
  std::string machine;  // the machine's id
  std::string boot;     // the boot's id
  std::uint64_t processIdSpace = 0;  // which processes its id is one of
  std::uint32_t processId = 0;
  std::uint64_t processStart = 0;  // as the system counts it, since the boot
};

// Gives `file` this run's mark, in place of any it was given (an input's
// attributes are copied onto its output). Where this run's mark cannot be
// kept, `file` is left with none. False (LastError() telling why) only when
// `file` may still carry a mark that is not this run's.
bool MarkAsThisRunsTemporary(const FileHandle& file);
// True when `file` carries no mark now.
bool RemoveTemporaryMark(const FileHandle& file);
// The mark on `file`; nullopt when it has none or one not as this program
// writes them.
std::optional<RunMark> ReadTemporaryMark(const FileHandle& file);
// Whether only a run as privileged as this one could have written a mark it
// reads, whoever owns the file (the superuser's marks); otherwise a mark
// counts only on a file of the running user's.
bool MarkProvesItsMaker();
// Whether the run `mark` names is over for certain: this machine booted
// since, or (in the same process id space) no process of its id runs, or the
// one that does started at another time.
// False whenever that cannot be told.
bool RunHasEnded(const RunMark& mark);

}  // namespace platform

#include "platform/temporary_mark.h"

namespace platform {

// No mark on Windows: a stream beside the file's data is opened by the
// file's name, which in a folder others may write can name another file by
// then. No file carries a mark, so no temporary is ever taken for one of a
// run that is over, and none is removed.
bool MarkAsThisRunsTemporary(const FileHandle&) { return true; }

bool RemoveTemporaryMark(const FileHandle&) { return true; }

std::optional<RunMark> ReadTemporaryMark(const FileHandle&) { return std::nullopt; }

bool MarkProvesItsMaker() { return false; }

bool RunHasEnded(const RunMark&) { return false; }

}  // namespace platform

#pragma once
// Files the run takes its settings from (a key file), in folders other users
// may write.
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace platform {

// Opens `path` for reading only when nobody but the running user or the
// superuser could have put it there or changed it: a regular file owned by
// one of them and writable by no group or other user, reached only through
// symbolic links that belong to one of them, and at most `maxSize` bytes.
// Otherwise an invalid handle; `refusal` then says which check refused the
// file, or is empty when it could not be opened at all (LastError() tells).
FileHandle OpenTrustedFile(const std::wstring& path, std::uint64_t maxSize, std::wstring& refusal);

}  // namespace platform

#pragma once
// A run killed outright (or cut off by a power loss) leaves the temporary
// files it was writing. A later run removes those it meets in the folders it
// cleans: named as the cleaner names its temporaries, of a process that is no
// longer running, and the running user's own.
#include <string>
#include <string_view>

#include "platform/directory.h"

// Whether `name` in `folder` was such a file and is gone now (logged, with
// `path` for the user).
bool RemoveIfStaleTemporary(const platform::Directory& folder, std::wstring_view name, const std::wstring& path);

#pragma once
// A run killed outright (or cut off by a power loss) leaves the temporary
// files it was writing. A later run removes those it meets in the folders it
// cleans: named as the cleaner names its temporaries, marked by the run that
// wrote them, that run over for certain, and the running user's own with no
// other name. A name alone proves nothing: anyone can give a file one.
#include <string>
#include <string_view>

#include "platform/directory.h"

class VaultmothQCleaner;

// Whether the run removes them: one that only lists what it would clean, or
// that looks for keys, changes nothing but its log.
bool RemovesStaleTemporaries(const VaultmothQCleaner& cleaner);

// Whether `name` in `folder` was such a file and is gone now (logged, with
// `path` for the user).
bool RemoveIfStaleTemporary(const platform::Directory& folder, std::wstring_view name, const std::wstring& path);

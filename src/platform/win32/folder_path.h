#pragma once
// The path an open folder has now. Windows only.
#include <windows.h>

#include <string>

namespace platform {

// The full path of the open directory `handle`; false when the system cannot tell.
bool PathOf(HANDLE handle, std::wstring& path);

}  // namespace platform

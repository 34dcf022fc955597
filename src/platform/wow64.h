#pragma once
// File-system redirection that a 64-bit system applies to 32-bit programs.

namespace platform {

// Whether this process is a 32-bit program running on a 64-bit kernel.
bool IsWow64Process();

// Turns the redirection off for the calling thread; returns the value to hand
// back to RestoreFileSystemRedirection, null when there is nothing to restore
// (always null where the system has no such redirection, as on POSIX).
void* DisableFileSystemRedirection();
// REQUIRES: `saved` came from DisableFileSystemRedirection and is not null.
void RestoreFileSystemRedirection(void* saved);

}  // namespace platform

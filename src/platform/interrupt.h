#pragma once
// How a run ends when it is interrupted (Ctrl-C, a hang-up, a request to
// terminate, the quit key): the temporary files being written are removed,
// the terminal is put back, the run log gets its last line, and the process
// exits with 128 + the signal's number. Input files are never touched on the
// way out. Everything is prepared ahead, so that the interrupt itself does
// only what a signal handler may.
#include <string>

#include "platform/file.h"

namespace platform {

// Takes over the interrupt signals; a signal the parent left ignored stays
// ignored. Call once, early in the process.
void HandleInterrupts();

// A file to remove when the run is interrupted while it exists. False when
// all kMaxPendingFiles places are taken or the name is too long; the file
// is then not covered. Forget it once it has its real name or is gone.
inline constexpr int kMaxPendingFiles = 512;
bool RememberPendingFile(const std::wstring& path);
void ForgetPendingFile(const std::wstring& path);

// The run log, open for appending, and the body of the line it gets on an
// interrupt ("[" local time "] - " body, as every log line, in UTF-16LE).
void SetInterruptLog(NativeFile log, const std::wstring& body);

// Called on an interrupt to put the terminal back; must do only what a
// signal handler may.
void SetTerminalRestore(void (*restore)());

// Called first in a helper thread: interrupts (and the terminal's stop,
// continue and resize notices) then always reach the main thread, so that
// the step they cut short is the main thread's and it starts no new one
// while the run is being ended.
void KeepInterruptsFromThisThread();

}  // namespace platform

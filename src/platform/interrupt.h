#pragma once
// How a run ends when it is interrupted (Ctrl-C, a hang-up, a request to
// terminate, the quit key). The first interrupt is only noted: the run acts
// on it at its next safe point (between files, between chunks of a large
// file, after a commit), so that every file is either untouched or wholly
// done. A second one ends the run at once: the temporary files being written
// are removed, the terminal is put back, the run log gets its last line, and
// the process exits with 128 + the signal's number. Input files are never
// touched on the way out. Everything is prepared ahead, so that the interrupt
// itself does only what a signal handler may.
#include <exception>
#include <string>

#include "platform/directory.h"
#include "platform/file.h"

namespace platform {

// Takes over the interrupt signals; a signal the parent left ignored stays
// ignored. Call once, early in the process.
void HandleInterrupts();

// The signal's number once an interrupt has arrived; 0 before.
int InterruptSignal();

// Thrown at a safe point once an interrupt has arrived.
class Interrupted : public std::exception {
 public:
  explicit Interrupted(int signal) : signal_(signal) {}
  int Signal() const { return signal_; }
  const char* what() const noexcept override { return "interrupted"; }

 private:
  int signal_;
};
// A safe point: throws Interrupted when an interrupt has arrived.
void StopIfInterrupted();

// A file to remove when the run is ended at once while it exists: `name`
// inside `folder`, which must stay open until the file is forgotten. False
// when all kMaxPendingFiles places are taken or the name is too long; the
// file is then not covered. Forget it once it has its real name or is gone.
inline constexpr int kMaxPendingFiles = 2048;
bool RememberPendingFile(const Directory& folder, const std::wstring& name);
void ForgetPendingFile(const Directory& folder, const std::wstring& name);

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

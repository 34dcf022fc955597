// Console control events (Ctrl-C, Ctrl-Break, the window closed) end a run
// like the signals do on POSIX. The handler runs on a thread of its own, so
// it may use the system's ordinary calls.
#include <windows.h>

#include <cwchar>
#include <string>

#include "platform/folder_files.h"
#include "platform/interrupt.h"

namespace platform {
namespace {

struct PendingFile {
  const Directory* folder = nullptr;
  std::wstring name;
};
PendingFile pending[kMaxPendingFiles];
bool used[kMaxPendingFiles] = {};
volatile LONG interruptSignal = 0;
HANDLE logFile = INVALID_HANDLE_VALUE;
std::wstring logBody;
void (*terminalRestore)() = nullptr;

void WriteLogLine() {
  SYSTEMTIME t{};
  ::GetLocalTime(&t);
  wchar_t stamp[64];
  std::swprintf(stamp, 64, L"[%04d.%02d.%02d %02d:%02d:%02d.%03d] - ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, t.wMilliseconds);
  const std::wstring line = stamp + logBody + L"\r\n";
  DWORD written = 0;
  ::WriteFile(logFile, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
}

// The numbers POSIX gives the matching signals: interrupt 2, hang-up 1.
BOOL WINAPI OnControlEvent(DWORD event) {
  const LONG signal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 2 : 1;
  // The first is acted on at the run's next safe point.
  if (::InterlockedCompareExchange(&interruptSignal, signal, 0) == 0) return TRUE;
  for (int i = 0; i < kMaxPendingFiles; ++i) {
    if (used[i]) RemoveIn(*pending[i].folder, pending[i].name);
  }
  if (terminalRestore != nullptr) terminalRestore();
  if (logFile != INVALID_HANDLE_VALUE) WriteLogLine();
  ::ExitProcess(128 + signal);
  return TRUE;
}

}  // namespace

void HandleInterrupts() { ::SetConsoleCtrlHandler(OnControlEvent, TRUE); }

int InterruptSignal() { return static_cast<int>(interruptSignal); }

bool RememberPendingFile(const Directory& folder, const std::wstring& name) {
  for (int i = 0; i < kMaxPendingFiles; ++i) {
    if (used[i]) continue;
    pending[i] = PendingFile{&folder, name};
    used[i] = true;
    return true;
  }
  return false;
}

void ForgetPendingFile(const Directory& folder, const std::wstring& name) {
  for (int i = 0; i < kMaxPendingFiles; ++i) {
    if (used[i] && pending[i].folder == &folder && pending[i].name == name) used[i] = false;
  }
}

void SetInterruptLog(NativeFile log, const std::wstring& body) {
  logFile = reinterpret_cast<HANDLE>(log);
  logBody = body;
}

void SetTerminalRestore(void (*restore)()) { terminalRestore = restore; }

// Console control events arrive on a thread of their own.
void KeepInterruptsFromThisThread() {}

}  // namespace platform

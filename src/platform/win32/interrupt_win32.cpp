// Console control events (Ctrl-C, Ctrl-Break, the window closed) end a run
// like the signals do on POSIX. The handler runs on a thread of its own, so
// it may use the system's ordinary calls.
#include <windows.h>

#include <cwchar>
#include <string>

#include "platform/interrupt.h"

namespace platform {
namespace {

std::wstring pending[kMaxPendingFiles];
bool used[kMaxPendingFiles] = {};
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
  for (int i = 0; i < kMaxPendingFiles; ++i) {
    if (used[i]) ::DeleteFileW(pending[i].c_str());
  }
  if (terminalRestore != nullptr) terminalRestore();
  if (logFile != INVALID_HANDLE_VALUE) WriteLogLine();
  ::ExitProcess(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 128 + 2 : 128 + 1);
  return TRUE;
}

}  // namespace

void HandleInterrupts() { ::SetConsoleCtrlHandler(OnControlEvent, TRUE); }

bool RememberPendingFile(const std::wstring& path) {
  for (int i = 0; i < kMaxPendingFiles; ++i) {
    if (used[i]) continue;
    pending[i] = path;
    used[i] = true;
    return true;
  }
  return false;
}

void ForgetPendingFile(const std::wstring& path) {
  for (int i = 0; i < kMaxPendingFiles; ++i) {
    if (used[i] && pending[i] == path) used[i] = false;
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

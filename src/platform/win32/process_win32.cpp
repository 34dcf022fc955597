#include <windows.h>

#include <vector>

#include "platform/process.h"

namespace platform {

std::wstring ExecutablePath() {
  // A path that filled the buffer may have been cut; grow until it fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return ExecutablePathFallback();
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::uint32_t ProcessId() { return ::GetCurrentProcessId(); }

bool ProcessIsRunning(std::uint32_t processId) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, processId);
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

// Windows ends no process for a closed pipe or a file-size limit: a refused
// write is an error already, and missing standard handles are never reused.
void PrepareProcess() {}

bool GetLocalTime(LocalTime& time) {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  time.year = now.wYear;
  time.month = now.wMonth;
  time.day = now.wDay;
  time.hour = now.wHour;
  time.minute = now.wMinute;
  time.second = now.wSecond;
  time.millisecond = now.wMilliseconds;
  return true;
}

}  // namespace platform

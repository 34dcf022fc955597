#include <windows.h>

#include <string>

#include "platform/instance_lock.h"

namespace platform {

// The mutex handle is never closed: the system releases it when the process
// ends, however it ends. Backslashes would name a namespace, so they go.
InstanceLock TakeInstanceLock(const std::wstring& name) {
  std::wstring mutexName = name;
  for (wchar_t& ch : mutexName) {
    if (ch == L'\\') ch = L'_';
  }
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutexName.c_str());
  if (mutex == nullptr) {
    // A mutex of that name created by a process of another user.
    return ::GetLastError() == ERROR_ACCESS_DENIED ? InstanceLock::HeldByAnother : InstanceLock::Unavailable;
  }
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return InstanceLock::HeldByAnother;
  }
  return InstanceLock::Taken;
}

}  // namespace platform

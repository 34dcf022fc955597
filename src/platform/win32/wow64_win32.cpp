// Looked up at run time: older systems lack these functions.
#include <windows.h>

#include "platform/wow64.h"

namespace platform {
namespace {

using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, BOOL*);
using DisableRedirectionFunction = BOOL(WINAPI*)(void**);
using RevertRedirectionFunction = BOOL(WINAPI*)(void*);

// Looks a function up in kernel32, which every Windows process has loaded, without taking a
// reference; the result is null when the export is missing.
template <typename Function>
Function Kernel32Function(const char* name) {
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(kernel, name)));
}

}  // namespace

bool IsWow64Process() {
  const auto isWow64 = Kernel32Function<IsWow64ProcessFunction>("IsWow64Process");
  BOOL result = FALSE;
  // False when the system lacks the function, when the call fails, or when the process is native.
  return isWow64 != nullptr && isWow64(::GetCurrentProcess(), &result) && result;
}

void* DisableFileSystemRedirection() {
  const auto disable = Kernel32Function<DisableRedirectionFunction>("Wow64DisableWow64FsRedirection");
  // Redirection is turned off only when it can also be turned back, so any non-null result can be
  // restored.
  if (disable == nullptr || Kernel32Function<RevertRedirectionFunction>("Wow64RevertWow64FsRedirection") == nullptr) {
    return nullptr;
  }
  void* saved = nullptr;
  disable(&saved);
  return saved;
}

void RestoreFileSystemRedirection(void* saved) {
  const auto revert = Kernel32Function<RevertRedirectionFunction>("Wow64RevertWow64FsRedirection");
  // A null value means nothing was disabled, so there is nothing to revert.
  if (revert != nullptr && saved != nullptr) revert(saved);
}

}  // namespace platform

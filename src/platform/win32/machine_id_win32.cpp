#include <windows.h>

#include <cwctype>

#include "platform/machine_id.h"

namespace platform {

// The identifier setup writes into the registry; the 64-bit view, so a 32-bit
// build under WoW64 reads the same value as a 64-bit one.
std::wstring ReadMachineId() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                      &key) != ERROR_SUCCESS) {
    return {};
  }
  wchar_t buffer[1024] = {};
  DWORD type = 0;
  DWORD size = sizeof buffer - sizeof(wchar_t);  // room for a terminator the value may lack
  const LONG status =
      ::RegQueryValueExW(key, L"MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  std::wstring id(buffer);  // up to the first terminator
  id = id.substr(0, id.find_first_of(L"\r\n"));
  for (wchar_t& ch : id) ch = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(ch)));
  return id;
}

}  // namespace platform

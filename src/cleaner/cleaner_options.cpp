/*
 * Takes the cleaner's own switches out of the command line and leaves every other argument in
 * place. /a, /x, /b and /k set the mode, and the last one given wins. /k and /r each consume the
 * next argument as a key number or a report path. Scanning stops at the end-of-switches marker.
 */
#include <climits>
#include <cstdint>
#include <cwctype>

#include "cleaner/vaultmoth_q_cleaner.h"
#include "cli/run_options.h"
#include "console/report.h"

namespace {

// Leading white space, an optional sign, decimal digits up to the first other
// character; 0 without digits. A value beyond 32 bits stays at the nearest
// limit, so it can never wrap round onto a valid key number.
std::int32_t ParseKeyNumber(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  std::int64_t value = 0;
  // For a negative number the limit is 2147483648, so INT32_MIN itself stays reachable after
  // negation.
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT32_MIN) : INT32_MAX;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Clamping at every digit keeps the 64-bit value from overflowing. "99999999999" gives
    // 2147483647, and "-3000000000" gives -2147483648.
    if (value > limit) value = limit;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

bool VaultmothQCleaner::ParseArguments(std::list<std::wstring>& arguments) {
  for (auto it = arguments.begin(); it != arguments.end();) {
    // The marker is removed and scanning stops, so any later argument that looks like a switch is
    // kept.
    if (*it == kEndOfSwitches) {
      arguments.erase(it);
      break;
    }
    if (*it == L"/a") {
      mode = DetectKeys;
      it = arguments.erase(it);
    } else if (*it == L"/x") {
      mode = AutoKey;
      it = arguments.erase(it);
    } else if (*it == L"/b") {
      mode = ExternalKey;
      it = arguments.erase(it);
    } else if (*it == L"/k") {
      mode = KeyId;
      it = arguments.erase(it);
      if (it == arguments.end()) {
        Report(Severity::Error, L"Required keyfile argument for switch /k is missing!");
        return false;
      }
      keyId = ParseKeyNumber(*it);
      it = arguments.erase(it);
    } else if (*it == L"/r") {
      it = arguments.erase(it);
      if (it == arguments.end()) {
        Report(Severity::Error, L"Required file argument for switch /r is missing!");
        return false;
      }
      reportPath = *it;
      it = arguments.erase(it);
    } else {
      ++it;
    }
  }
  // False when only the cleaner's switches were given.
  return !arguments.empty();
}

void VaultmothQCleaner::PrintUsage() {
  Report(Severity::Plain,
         L"  /a - detect key for encrypting; put some encoded files (best doc(x) or xls(x) files) in one "
         L"directory; start with *'s keys");
  Report(Severity::Plain, L"  /b - use external keyfile \"decoder.keys\"");
  Report(Severity::Plain, L"  /k [num] - use key");
  Report(Severity::Plain, L"  /x - choose the stored key for each file by its extension");
  Report(Severity::Plain, L"  /r [file] - write a JSON Lines report of the run to file");
}

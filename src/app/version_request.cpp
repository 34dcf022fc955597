#include "app/version_request.h"

#include <cstdio>

bool AsksForVersion(const std::vector<std::wstring>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == L"--") return false;
    if (arguments[i] == L"--version") return true;
  }
  return false;
}

// The package's name rather than the executable's file name: a renamed copy
// still says what it is.
void PrintVersion() {
  std::fputs("vaultmoth-cleaner " VAULTMOTH_VERSION "\n", stdout);
  std::fflush(stdout);
}

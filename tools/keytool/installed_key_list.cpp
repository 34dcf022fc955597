#include "tools/keytool/installed_key_list.h"

#include "platform/path_separator.h"
#include "platform/process.h"
#include "platform/text.h"
#include "targets/path_helpers.h"

std::string InstalledKeyListPath() {
  const std::wstring separator(1, platform::kPathSeparator);
  const std::wstring executable = platform::ExecutablePath();
  // A bare name (no directory known) leaves the current directory as its home.
  const std::wstring directory =
      executable.find(platform::kPathSeparator) == std::wstring::npos ? L"." + separator : DirectoryOf(executable);
  return platform::ToNative(directory + L".." + separator + L"share" + separator + L"vaultmoth-cleaner" + separator +
                            L"keys.txt");
}

#include "cleaner/key_file_location.h"

#include "platform/path_separator.h"
#include "targets/path_helpers.h"

std::vector<std::wstring> KeyFileCandidates(const std::wstring& executablePath) {
  // Without a directory in the executable's path, beside it is the current directory.
  if (executablePath.find(platform::kPathSeparator) == std::wstring::npos) return {kKeyFileName};
  return {DirectoryOf(executablePath) + kKeyFileName, kKeyFileName};
}

/*
 * Splits a path at its last separator, opens the folder part following links, and pairs that open
 * folder with the remaining name.
 */
#include "targets/file_in_folder.h"

#include "platform/path_separator.h"

std::optional<FileInFolder> FileAtPath(const std::wstring& path) {
  const std::size_t separator = path.rfind(platform::kPathSeparator);
  // Examples: "notes" opens ".", "/notes" opens "/", "a/b" opens "a".
  const std::wstring parent = separator == std::wstring::npos ? L"."
                              : separator == 0                ? std::wstring(1, platform::kPathSeparator)
                                                              : path.substr(0, separator);
  platform::Directory folder = platform::OpenDirectory(parent, platform::FinalLink::Follow);
  if (!folder.IsOpen()) return std::nullopt;
  // A path ending in a separator gives an empty name.
  const std::wstring name = separator == std::wstring::npos ? path : path.substr(separator + 1);
  // followLink is left false here.
  return FileInFolder{std::make_shared<const platform::Directory>(std::move(folder)), name, path, false};
}

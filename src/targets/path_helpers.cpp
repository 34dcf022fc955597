/*
 * Each helper finds one character with rfind and cuts there; nothing is normalised.
 */
#include "targets/path_helpers.h"

#include "platform/path_separator.h"

std::wstring ExtensionOf(const std::wstring& path) {
  const std::size_t dot = path.rfind(L'.');
  // Example: "a.tar.gz" gives "gz"; "notes" gives empty.
  return dot == std::wstring::npos ? std::wstring() : path.substr(dot + 1);
}

std::wstring DirectoryOf(const std::wstring& path) {
  const std::size_t separator = path.rfind(platform::kPathSeparator);
  if (separator == std::wstring::npos) return path;
  // A leading separator is the root directory itself, so "/tool" lies in "/".
  return path.substr(0, separator + 1);
}

std::wstring_view FileNameOf(const std::wstring& path) {
  const std::size_t separator = path.rfind(platform::kPathSeparator);
  const std::wstring_view whole(path);
  // The view points into the caller's string and is valid only while that string lives unchanged.
  return separator == std::wstring::npos ? whole : whole.substr(separator + 1);
}

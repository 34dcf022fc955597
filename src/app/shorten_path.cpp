/*
 * Fits a path into a display width by keeping leading directory components while they fit and
 * putting ".../" in place of the rest.
 */
#include "app/shorten_path.h"

#include <algorithm>

#include "platform/path_separator.h"

std::wstring ShortenPath(const std::wstring& path, std::uint32_t width) {
  constexpr wchar_t sep = platform::kPathSeparator;
  const std::size_t last = path.rfind(sep);
  // A path with no separator, or with only a leading one, is returned unchanged.
  if (last == std::wstring::npos || last == 0) return path;
  const std::wstring directory = path.substr(0, last + 1);
  std::wstring name = path.substr(last + 1);
  const auto length = [](const std::wstring& s) { return static_cast<std::uint32_t>(s.size()); };
  if (length(name) + 7 > width) {
    // Example: width 20 and a 30-character name keep 5 characters at each end, which gives a
    // 13-character name.
    const std::size_t keep = std::min<std::size_t>(width / 4, name.size());
    name = name.substr(0, keep) + L"..." + name.substr(name.size() - keep);
  }
  std::wstring prefix;
  for (std::size_t pos = 0; pos < directory.size();) {
    const std::size_t next = directory.find(sep, pos);
    const std::wstring component = directory.substr(pos, next - pos + 1);
    if (length(prefix) + length(name) + length(component) + 5 >= width) {
      prefix += L"...";
      prefix += sep;
      break;
    }
    prefix += component;
    pos = next + 1;
  }
  return prefix + name;
}

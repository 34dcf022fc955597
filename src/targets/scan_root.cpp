#include "targets/scan_root.h"

#include "platform/path_separator.h"

std::int32_t ScanRoot::SetPath(const std::wstring& target) {
  constexpr wchar_t kSeparator = platform::kPathSeparator;
  if (target.empty()) return 1;
  std::wstring normal = target;
  if (normal.size() >= 2 && normal[normal.size() - 2] == kSeparator && normal.back() == L'*') {
    normal.resize(normal.size() - 2);
    // "/*" alone would walk the whole system: refused, never widened to "/".
    if (normal.empty()) {
      path.clear();
      return 1;
    }
  }
  while (!normal.empty() && normal.back() == kSeparator) normal.pop_back();
  // Only separators: the root directory, kept like a drive root.
  if (normal.empty()) normal.assign(1, kSeparator);
  path = normal;
  recursive = true;
  return 0;
}

#include "cleaner/name_rules.h"

#include "platform/path_separator.h"
#include "platform/text.h"

namespace {
std::size_t FileNameStart(const std::wstring& path) {
  const std::size_t last = path.rfind(platform::kPathSeparator);
  return last == std::wstring::npos ? 0 : last + 1;
}
}  // namespace

std::wstring LoweredExtension(const std::wstring& path) {
  const std::size_t dot = path.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : platform::LowerAscii(path.substr(dot + 1));
}

std::wstring OutputNameFor(const std::wstring& path, const std::wstring& keyName) {
  const std::size_t cut = keyName.size() + 1;
  // Something of the file name must stay, or the output would be the
  // directory itself or an unrelated name.
  if (path.size() <= FileNameStart(path) + cut) return {};
  const std::size_t dot = path.size() - cut;
  if (path[dot] != L'.' || platform::LowerAscii(path.substr(dot + 1)) != keyName) return {};
  return path.substr(0, dot);
}

std::wstring BackupNameFor(const std::wstring& path) { return path + L".backup_by_ovex"; }

unsigned char VariantSeed(const std::wstring& path) {
  const std::size_t start = FileNameStart(path);
  if (start >= path.size()) return 0;
  // A name byte that was not valid text is most likely already an ANSI byte.
  std::uint8_t raw = 0;
  if (platform::IsEscapedByte(path[start], raw)) return raw;
  return platform::ToAnsiByte(path[start]);
}

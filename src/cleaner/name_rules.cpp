#include "cleaner/name_rules.h"

#include "platform/text.h"
#include "targets/path_helpers.h"

std::wstring LoweredExtension(const std::wstring& path) { return platform::LowerAscii(ExtensionOf(path)); }

bool ExtensionIs(std::wstring_view path, const std::wstring& lowered) {
  const std::size_t dot = path.rfind(L'.');
  if (dot == std::wstring_view::npos ? !lowered.empty() : path.size() - dot - 1 != lowered.size()) return false;
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    if (platform::LowerAscii(path[dot + 1 + i]) != lowered[i]) return false;
  }
  return true;
}

std::wstring OutputNameFor(const std::wstring& path, const std::wstring& keyName) {
  const std::size_t cut = keyName.size() + 1;
  // Something of the file name must stay, or the output would be the
  // directory itself or an unrelated name.
  if (FileNameOf(path).size() <= cut) return {};
  const std::size_t dot = path.size() - cut;
  if (path[dot] != L'.' || platform::LowerAscii(path.substr(dot + 1)) != keyName) return {};
  return path.substr(0, dot);
}

std::wstring BackupNameFor(const std::wstring& path) { return path + L".backup_by_ovex"; }

unsigned char VariantSeed(const std::wstring& path) {
  const std::wstring_view name = FileNameOf(path);
  if (name.empty()) return 0;
  // A name byte that was not valid text is most likely already an ANSI byte.
  std::uint8_t raw = 0;
  if (platform::IsEscapedByte(name[0], raw)) return raw;
  return platform::ToAnsiByte(name[0]);
}

bool NameFixesVariant(const std::wstring& path) {
  const std::wstring_view name = FileNameOf(path);
  return name.empty() || static_cast<std::uint32_t>(name[0]) < 0x80;
}

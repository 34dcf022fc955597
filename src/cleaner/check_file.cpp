#include "app/shorten_path.h"
#include "cleaner/name_rules.h"
#include "cleaner/overwrite_allowed.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "console/console_handler.h"
#include "log/message.h"
#include "log/printable.h"
#include "platform/file.h"

int VaultmothQCleaner::CheckFile(const std::wstring& path) {
  if (mode == DetectKeys) return kCheckTreat;
  const KeyRecord* key = ActiveKey();
  if (key == nullptr) {
    LogLine(Severity::Error, L"Unknown error ERR3");
    return kCheckError;
  }
  return LoweredExtension(path) == key->name ? kCheckTreat : kCheckSkip;
}

KeyRecord* VaultmothQCleaner::ActiveKey() {
  if (mode == ExternalKey) return &externalKey;
  if (mode == KeyId && keyId >= 0 && static_cast<std::size_t>(keyId) < keys.size()) return keys[keyId].get();
  return nullptr;
}

bool OverwriteAllowed(const std::wstring& name) {
  // lstat: a link under the name counts as something that would be replaced.
  const auto attributes = platform::GetPathAttributes(name);
  if (!attributes || attributes->isDirectory) return true;
  const auto width = static_cast<std::uint32_t>(console.width - 16);
  return console.ShowPrompt(L"Do you want to overwrite the following file?", ShortenPath(Printable(name), width),
                            PromptKind::YesNo, PromptStyle::Warning);
}

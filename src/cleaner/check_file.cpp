/*
 * Decides whether a file name is treated, according to the cleaner's key mode: every name when
 * detecting keys, names matching any stored key in automatic mode, otherwise only names matching
 * the active key.
 */
#include <algorithm>

#include "cleaner/name_rules.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "log/message.h"

int VaultmothQCleaner::CheckName(std::wstring_view path) {
  if (mode == DetectKeys) return kCheckTreat;
  if (mode == AutoKey) {
    const bool stored = std::any_of(keys.begin(), keys.end(), [&](const auto& key) { return ExtensionIs(path, key->name); });
    return stored ? kCheckTreat : kCheckSkip;
  }
  const KeyRecord* key = ActiveKey();
  if (key == nullptr) {
    LogLine(Severity::Error, L"Unknown error ERR3");
    return kCheckError;
  }
  return ExtensionIs(path, key->name) ? kCheckTreat : kCheckSkip;
}

KeyRecord* VaultmothQCleaner::ActiveKey() {
  if (mode == ExternalKey) return &externalKey;
  // An out-of-range key index gives null, which CheckName reports as an error.
  if (mode == KeyId && keyId >= 0 && static_cast<std::size_t>(keyId) < keys.size()) return keys[keyId].get();
  return nullptr;
}

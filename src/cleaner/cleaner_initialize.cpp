/*
 * Prepares the cleaner for its mode. Stored-key modes load a key container from an embedded
 * resource, unscramble it and parse it. The external-key mode reads one key record from the first
 * existing candidate path built from the executable's path, unscrambles it and parses it.
 * Detection and auto-key modes also build test vectors from the loaded keys. Each path reports its
 * failure and returns false. Only after the keys are ready is the shared work buffer allocated.
 */
#include <new>
#include <optional>
#include <vector>

#include "cleaner/key_file_location.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "console/console_handler.h"
#include "console/report.h"
#include "crypto/key_container.h"
#include "crypto/key_scrambling.h"
#include "crypto/test_vectors.h"
#include "log/message.h"
#include "log/printable.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/resource.h"
#include "platform/trusted_file.h"

namespace {

// Id of the raw resource that holds the scrambled key container.
constexpr int kKeyResource = 201;
// Larger key files are refused before they are read: a key is a few hundred
// bytes, a whole container a few kilobytes.
constexpr std::uint64_t kMaxKeyFileSize = 1 << 20;

// Always returns false, so callers can return its result directly.
bool KeysFailed(const wchar_t* logText) {
  WriteConsoleLine(console, color::kError, L"Keys initialization failed");
  LogLine(Severity::Error, logText);
  return false;
}

bool LoadEmbeddedKeys(KeySet& keys) {
  const auto resource = platform::FindRawResource(kKeyResource);
  if (!resource) return KeysFailed(L"Init: Loading of key resources failed");
  // Copied because unscrambling works in place on the bytes it is given.
  std::vector<std::uint8_t> container(resource->begin(), resource->end());
  UnscrambleKeyData(container.data(), container.size());
  if (!LoadKeyContainer(keys, container.data(), container.size())) {
    return KeysFailed(L"Init: Loading of keys from key resources failed");
  }
  return true;
}

// The first candidate that exists; none when neither does.
std::optional<std::wstring> KeyFilePath(const std::vector<std::wstring>& candidates) {
  for (const std::wstring& candidate : candidates) {
    if (platform::GetPathAttributes(candidate)) return candidate;
  }
  return std::nullopt;
}

// Always false. When there is more than one candidate, the second message names the first two.
bool KeyFileMissing(const std::vector<std::wstring>& candidates) {
  Report(Severity::Error, L"Init: Can't open key file [" + Printable(candidates.front()) + L"]");
  if (candidates.size() > 1) {
    Report(Severity::Error, L"Init: No key file [" + Printable(candidates[0]) + L"] nor [" + Printable(candidates[1]) +
                                L"] in the current folder");
  }
  return false;
}

bool LoadKeyFile(KeyRecord& key) {
  const std::vector<std::wstring> candidates = KeyFileCandidates(platform::ExecutablePath());
  const std::optional<std::wstring> path = KeyFilePath(candidates);
  if (!path) return KeyFileMissing(candidates);
  const std::wstring shown = Printable(*path);
  // Others may write the current folder (and a link may lead anywhere): only a
  // file that nobody but this user or root could have put there is read.
  std::wstring refusal;
  // OpenTrustedFile may fail with an empty refusal; the refusal is reported only when it says why.
  const platform::FileHandle file = platform::OpenTrustedFile(*path, kMaxKeyFileSize, refusal);
  if (!file.IsOpen()) {
    Report(Severity::Error, L"Init: Can't open key file [" + shown + L"]");
    if (!refusal.empty()) Report(Severity::Error, L"Init: Key file refused: " + refusal);
    return false;
  }
  // The size comes from seeking to the end. An invalid offset gives an empty buffer, and the check
  // below then reports it as unreadable.
  const std::uint64_t size = platform::SetFilePointer(file, 0, platform::kSeekEnd);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size == platform::kInvalidOffset ? 0 : size));
  // Key files over kMaxKeyFileSize are refused at open, so the length fits the 32-bit read.
  const auto length = static_cast<std::uint32_t>(buffer.size());
  if (size == platform::kInvalidOffset || platform::SetFilePointer(file, 0, platform::kSeekBegin) != 0 ||
      platform::ReadFile(file, buffer.data(), length) != static_cast<std::int64_t>(length)) {
    Report(Severity::Error, L"Init: Can't read key file [" + shown + L"]");
    return false;
  }
  UnscrambleKeyData(buffer.data(), length);
  if (!ParseKeyRecord(key, buffer.data(), length)) {
    Report(Severity::Error, L"Init: Can't load key file [" + shown + L"] from memory!");
    return false;
  }
  LogLine(Severity::Info, L"Init: Loaded key file [" + shown + L"]");
  return true;
}

}  // namespace

bool VaultmothQCleaner::Initialize() {
  switch (mode) {
    case KeyId:
      LogLine(Severity::Info, L"Init: CleanerMode(KeyId)");
      if (!LoadEmbeddedKeys(keys)) {
        LogLine(Severity::Error, L"Init: Coudln't load keys from resources");
        return false;
      }
      // The unsigned cast also rejects every other negative number. For example, -2 becomes
      // 4294967294, which is never below the key count.
      if (keyId == -1 || static_cast<std::uint32_t>(keyId) >= keys.size()) {
        Report(Severity::Error, L"Init: Invalid key id was used");
        return false;
      }
      break;
    case DetectKeys:
    case AutoKey:
      // Choosing among keys that share an extension asks key detection.
      LogLine(Severity::Info, mode == DetectKeys ? L"Init: CleanerMode(DetectKeys)" : L"Init: CleanerMode(AutoKey)");
      if (!LoadEmbeddedKeys(keys)) {
        LogLine(Severity::Error, L"Init: Coudln't load keys from resources");
        return false;
      }
      LogLine(Severity::Info, L"Init: Generating test vectors...");
      // Only these two modes build test vectors; an explicit key id or key file needs none.
      BuildTestVectors(keys);
      break;
    case ExternalKey:
      LogLine(Severity::Info, L"Init: CleanerMode(ExternalKey)");
      if (!LoadKeyFile(externalKey)) return false;
      break;
    default:
      Report(Severity::Error, L"Init: Mode is not set");
      return false;
  }
  // Allocated with nothrow so that a failed allocation is reported and returns false instead of
  // throwing.
  workBuffer.reset(new (std::nothrow) std::uint8_t[kWorkBufferSize]);
  if (!workBuffer) {
    WriteConsoleLine(console, color::kError, L"Initialization failed");
    LogLine(Severity::Error, L"Initialization failed");
    return false;
  }
  return true;
}

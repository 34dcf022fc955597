#include <new>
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
#include "streams/raw_file.h"

namespace {

constexpr int kKeyResource = 201;
// Larger key files are refused: a key is a few hundred bytes.
constexpr std::uint64_t kMaxKeyFileSize = 0x7FFFFFFF;

bool KeysFailed(const wchar_t* logText) {
  WriteConsoleLine(console, color::kError, L"Keys initialization failed");
  LogLine(Severity::Error, logText);
  return false;
}

bool LoadEmbeddedKeys(KeySet& keys) {
  const auto resource = platform::FindRawResource(kKeyResource);
  if (!resource) return KeysFailed(L"Init: Loading of key resources failed");
  std::vector<std::uint8_t> container(resource->begin(), resource->end());
  UnscrambleKeyData(container.data(), container.size());
  if (!LoadKeyContainer(keys, container.data(), container.size())) {
    return KeysFailed(L"Init: Loading of keys from key resources failed");
  }
  return true;
}

// The first candidate that exists; the first one when none does, so that the
// refusal names the place a key file belongs.
std::wstring KeyFilePath() {
  const std::vector<std::wstring> candidates = KeyFileCandidates(platform::ExecutablePath());
  for (const std::wstring& candidate : candidates) {
    if (platform::GetPathAttributes(candidate)) return candidate;
  }
  return candidates.front();
}

bool LoadKeyFile(KeyRecord& key) {
  const std::wstring path = KeyFilePath();
  const std::wstring shown = Printable(path);
  // The key file is the user's own setting, not a walked entry: a link to it is followed.
  RawFile file(kNoSizeLimit, OpenRequest{path.c_str(), ReadThroughLink});
  if (file.GetError() != streams::None) {
    Report(Severity::Error, L"Init: Can't open key file [" + shown + L"]");
    return false;
  }
  const std::uint64_t size = file.GetSize();
  if (size > kMaxKeyFileSize) {
    Report(Severity::Error, L"Init: Can't read key file [" + shown + L"]");
    return false;
  }
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
  if (!buffer) {
    Report(Severity::Error, L"Init: Can't allocate " + std::to_wstring(static_cast<std::int32_t>(size)) +
                                 L" bytes of memory for key file [" + shown + L"]");
    return false;
  }
  const auto length = static_cast<std::uint32_t>(size);
  if (file.Read(buffer.get(), length) != static_cast<std::int32_t>(length)) {
    Report(Severity::Error, L"Init: Can't read key file [" + shown + L"]");
    return false;
  }
  UnscrambleKeyData(buffer.get(), length);
  if (!ParseKeyRecord(key, buffer.get(), length)) {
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
  workBuffer.reset(new (std::nothrow) std::uint8_t[kWorkBufferSize]);
  if (!workBuffer) {
    WriteConsoleLine(console, color::kError, L"Initialization failed");
    LogLine(Severity::Error, L"Initialization failed");
    return false;
  }
  return true;
}

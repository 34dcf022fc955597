#include "tools/keytool/encryptor.h"

#include "crypto/tea_cipher.h"
#include "crypto/xor_cipher.h"
#include "platform/crypto_provider.h"
#include "platform/text.h"

namespace {

bool ProviderEncrypt(std::uint8_t* data, std::uint32_t length, const KeyRecord& key, std::string& error) {
  platform::CryptoContext* context = nullptr;
  if (!platform::CryptoAcquireContext(&context, platform::kProvRsaAes, platform::kCryptVerifyContext)) {
    error = "provider not available";
    return false;
  }
  platform::CryptoKey* handle = nullptr;
  bool ok = platform::CryptoImportKey(context, key.EffectiveKey(), key.KeyLength(), &handle) &&
            platform::CryptoSetKeyParam(handle, platform::kKpMode, platform::kCryptModeEcb);
  std::uint32_t dataLength = length;
  ok = ok && platform::CryptoEncrypt(handle, data, dataLength, length);
  if (!ok) error = "provider error " + std::to_string(static_cast<std::int32_t>(platform::CryptoLastError()));
  if (handle != nullptr) platform::CryptoDestroyKey(handle);
  platform::CryptoReleaseContext(context);
  return ok;
}

bool EncryptChunk(std::uint8_t* data, std::uint32_t length, const KeyRecord& key, std::string& error) {
  switch (key.mode) {
    case Xor:
      XorWithKey(data, length, key.EffectiveKey());
      return true;
    case Tea:
      TeaEncryptBlocks(data, length, key.EffectiveKey(), key.rounds);
      return true;
    case CryptoApi:
      return ProviderEncrypt(data, length, key, error);
    default:
      error = "unknown key mode";
      return false;
  }
}

}  // namespace

bool EncryptFileContent(std::vector<std::uint8_t>& data, const KeyRecord& key, std::string& error) {
  if (key.blockSize == 0) {
    error = "block size 0";
    return false;
  }
  const std::uint64_t size = data.size();
  std::uint64_t limit = std::uint64_t{key.headerLength} + key.regionLength;
  const bool whole = size >= limit;
  if (!whole) limit = size;
  for (std::uint64_t pos = key.headerLength; pos < limit;) {
    const bool last = pos + kCleanerChunkSize >= limit;
    std::uint64_t n = last ? limit - pos : kCleanerChunkSize;
    if (last && key.mode == Xor && whole) n -= n % 4;
    if (last && key.mode != Xor) n -= n % key.blockSize;
    if (!EncryptChunk(data.data() + pos, static_cast<std::uint32_t>(n), key, error)) return false;
    if (last) break;
    pos += n;
  }
  return true;
}

bool VariantSeed(const std::string& path, std::uint8_t& seed) {
  const std::size_t slash = path.rfind('/');
  const std::wstring name = platform::FromNative(slash == std::string::npos ? path : path.substr(slash + 1));
  if (name.empty()) return false;
  seed = platform::ToAnsiByte(name[0]);
  return true;
}

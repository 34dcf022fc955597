/*
 * Applies a key record to data by dispatching on its mode. Xor and Tea run in-process routines.
 * CryptoApi goes through RunProvider's cycle: acquire a context, import the key, set ECB mode,
 * work, destroy the key, release the context. Encryption handles one 16-byte block; decryption
 * handles a whole buffer. DecryptQuietly only returns error text, while EncryptBlock and
 * DecryptBuffer log it.
 */
#include "crypto/cipher.h"

#include <string>

#include "crypto/tea_cipher.h"
#include "crypto/xor_cipher.h"
#include "log/message.h"
#include "platform/crypto_provider.h"

namespace {

enum class Direction { EncryptBlock, Decrypt };

// The provider's code is per thread, so it is read here, on the failing thread.
std::wstring ProviderError(const wchar_t* step) {
  // The code is read right after the failing call, before any later call can replace it.
  const auto code = static_cast<std::int32_t>(platform::CryptoLastError());
  // The text reads "Crypt ERR3, GLE(<code>)" for a failed mode setting.
  return std::wstring(L"Crypt ") + step + L", GLE(" + std::to_wstring(code) + L")";
}

// One acquire / import / set ECB / work / destroy / release cycle. Every way
// out gives back what was taken, key before context.
bool RunProvider(std::uint8_t* data, std::uint32_t length, const KeyRecord& key, Direction direction,
                 std::wstring& error) {
  platform::CryptoContext* context = nullptr;
  if (!platform::CryptoAcquireContext(&context, platform::kProvRsaAes, platform::kCryptVerifyContext)) {
    error = ProviderError(L"ERR1");
    return false;
  }
  platform::CryptoKey* handle = nullptr;
  bool ok = platform::CryptoImportKey(context, key.EffectiveKey(), key.KeyLength(), &handle);
  if (!ok) {
    error = ProviderError(L"ERR2");
  } else if (!(ok = platform::CryptoSetKeyParam(handle, platform::kKpMode, platform::kCryptModeEcb))) {
    error = ProviderError(L"ERR3");
  } else if (direction == Direction::EncryptBlock) {
    // The data length and the buffer capacity are both 16, so the provider gets no room beyond the
    // block.
    std::uint32_t dataLength = kCipherBlockLength;
    if (!(ok = platform::CryptoEncrypt(handle, data, dataLength, kCipherBlockLength))) error = ProviderError(L"ERR4");
  } else {
    // The length is a local copy, so whatever the provider writes back to it is not passed on.
    std::uint32_t dataLength = length;
    if (!(ok = platform::CryptoDecrypt(handle, data, dataLength))) error = ProviderError(L"ERR5");
  }
  // handle is still null when the import failed, so only an imported key is destroyed. The context
  // is always released afterwards.
  if (handle != nullptr) platform::CryptoDestroyKey(handle);
  platform::CryptoReleaseContext(context);
  return ok;
}

}  // namespace

bool EncryptBlock(std::uint8_t* block, const KeyRecord& key) {
  switch (key.mode) {
    case Xor:
      XorWithKey(block, kCipherBlockLength, key.EffectiveKey());
      return true;
    case Tea:
      TeaEncryptBlocks(block, kCipherBlockLength, key.EffectiveKey(), key.rounds);
      return true;
    case CryptoApi: {
      std::wstring error;
      if (RunProvider(block, kCipherBlockLength, key, Direction::EncryptBlock, error)) return true;
      LogLine(Severity::Error, error);
      return false;
    }
    // The loader resets unknown modes to 0, so such a record ends up here.
    default:
      LogLine(Severity::Error, L"Crypt, unknown error ERR1");
      return false;
  }
}

bool DecryptQuietly(std::uint8_t* buffer, std::uint32_t length, const KeyRecord& key, std::wstring& error) {
  switch (key.mode) {
    case Xor:
      XorWithKey(buffer, length, key.EffectiveKey());
      return true;
    case Tea:
      TeaDecryptBlocks(buffer, length, key.EffectiveKey(), key.rounds);
      return true;
    case CryptoApi:
      return RunProvider(buffer, length, key, Direction::Decrypt, error);
    default:
      error = L"Crypt, unknown error ERR2";
      return false;
  }
}

bool DecryptBuffer(std::uint8_t* buffer, std::uint32_t length, const KeyRecord& key) {
  std::wstring error;
  if (DecryptQuietly(buffer, length, key, error)) return true;
  LogLine(Severity::Error, error);
  return false;
}

// The block-cipher service is the system's own cryptographic provider; these
// are thin wrappers that keep the shape and codes of its calls, narrowed to
// the one provider type, flag and mode the service offers.
#include <windows.h>
#include <wincrypt.h>

#include "platform/crypto_provider.h"

namespace platform {

struct CryptoContext {
  HCRYPTPROV provider = 0;
  int liveKeys = 0;
};

// The provider's keys start in CBC; the contract is that a key whose mode
// was never set to ECB refuses to work, so that a missed call shows at once.
struct CryptoKey {
  CryptoContext* context = nullptr;
  HCRYPTKEY key = 0;
  bool ecb = false;
};

namespace {

thread_local std::uint32_t lastError = 0;

bool Fail(std::uint32_t code) {
  lastError = code;
  return false;
}

bool Checked(BOOL ok) { return ok ? true : Fail(::GetLastError()); }

bool Usable(const CryptoKey* key) {
  if (key == nullptr) return Fail(kNteBadKey);
  return key->ecb ? true : Fail(kNteBadKeyState);
}

}  // namespace

bool CryptoAcquireContext(CryptoContext** context, std::uint32_t providerType, std::uint32_t flags) {
  if (context == nullptr) return Fail(kNteFail);
  *context = nullptr;
  if (providerType != kProvRsaAes) return Fail(kNteProvTypeNotDef);
  if (flags != kCryptVerifyContext) return Fail(kNteBadFlags);
  HCRYPTPROV provider = 0;
  if (!::CryptAcquireContextW(&provider, nullptr, nullptr, providerType, flags)) return Fail(::GetLastError());
  *context = new CryptoContext{provider, 0};
  return true;
}

bool CryptoImportKey(CryptoContext* context, const std::uint8_t* blob, std::uint32_t length, CryptoKey** key) {
  if (key == nullptr || context == nullptr) return Fail(kNteFail);
  *key = nullptr;
  HCRYPTKEY imported = 0;
  if (!::CryptImportKey(context->provider, blob, length, 0, 0, &imported)) return Fail(::GetLastError());
  *key = new CryptoKey{context, imported, false};
  ++context->liveKeys;
  return true;
}

bool CryptoSetKeyParam(CryptoKey* key, std::uint32_t param, std::uint32_t value) {
  if (key == nullptr) return Fail(kNteBadKey);
  if (param != kKpMode) return Fail(kNteBadType);
  if (value != kCryptModeEcb) return Fail(kNteBadData);
  DWORD data = value;
  if (!Checked(::CryptSetKeyParam(key->key, param, reinterpret_cast<const BYTE*>(&data), 0))) return false;
  key->ecb = true;
  return true;
}

// Never the final block: the provider would add padding to it.
bool CryptoEncrypt(CryptoKey* key, std::uint8_t* data, std::uint32_t& dataLength, std::uint32_t bufferLength) {
  if (!Usable(key)) return false;
  if (dataLength > bufferLength) return Fail(kNteBadLen);
  DWORD length = dataLength;
  if (!Checked(::CryptEncrypt(key->key, 0, FALSE, 0, data, &length, bufferLength))) return false;
  dataLength = length;
  return true;
}

bool CryptoDecrypt(CryptoKey* key, std::uint8_t* data, std::uint32_t& dataLength) {
  if (!Usable(key)) return false;
  DWORD length = dataLength;
  if (!Checked(::CryptDecrypt(key->key, 0, FALSE, 0, data, &length))) return false;
  dataLength = length;
  return true;
}

bool CryptoDestroyKey(CryptoKey* key) {
  if (key == nullptr) return Fail(kNteBadKey);
  const bool ok = Checked(::CryptDestroyKey(key->key));
  --key->context->liveKeys;
  delete key;
  return ok;
}

bool CryptoReleaseContext(CryptoContext* context) {
  if (context == nullptr) return Fail(kNteFail);
  // Releasing before the keys would leave them dangling; a wrong order shows.
  if (context->liveKeys != 0) return Fail(kNteBadKeyState);
  if (!Checked(::CryptReleaseContext(context->provider, 0))) return false;
  delete context;
  return true;
}

std::uint32_t CryptoLastError() { return lastError; }

}  // namespace platform

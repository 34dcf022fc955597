// The block-cipher service on top of OpenSSL 3 (libcrypto EVP, ECB, padding off).
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/crypto_provider.h"

namespace platform {

struct CryptoContext {
  int liveKeys = 0;
};

struct CryptoKey {
  CryptoContext* context = nullptr;
  const EVP_CIPHER* cipher = nullptr;
  std::vector<std::uint8_t> material;  // in the form OpenSSL wants for `cipher`
  bool ecb = false;
};

namespace {

thread_local std::uint32_t lastError = 0;

bool Fail(std::uint32_t code) {
  lastError = code;
  return false;
}

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

enum class Engine { Aes128, Aes192, Aes256, TripleDes, Count };

// Fetching an algorithm walks the provider tables, so each is fetched once and
// kept for the life of the process.
const EVP_CIPHER* CipherOf(Engine engine) {
  static const std::array<EVP_CIPHER*, static_cast<int>(Engine::Count)> ciphers = {
      EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr), EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr),
      EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr), EVP_CIPHER_fetch(nullptr, "DES-EDE3-ECB", nullptr)};
  return ciphers[static_cast<int>(engine)];
}

struct Algorithm {
  std::uint32_t id;
  std::uint32_t keyLength;
  Engine engine;
};

constexpr Algorithm kAlgorithms[] = {
    {kCalgAes128, 16, Engine::Aes128}, {kCalgAes192, 24, Engine::Aes192}, {kCalgAes256, 32, Engine::Aes256},
    {kCalg3Des, 24, Engine::TripleDes}, {kCalg3Des112, 16, Engine::TripleDes}, {kCalgDes, 8, Engine::TripleDes},
};

// Single DES and two-key 3DES run as three-key 3DES with repeated keys (K,K,K
// and K1,K2,K1), which computes the same function and keeps us off OpenSSL's
// legacy provider.
std::vector<std::uint8_t> MaterialFor(const Algorithm& algorithm, const std::uint8_t* key) {
  std::vector<std::uint8_t> material(key, key + algorithm.keyLength);
  if (algorithm.id == kCalgDes) {
    material.insert(material.end(), key, key + 8);
    material.insert(material.end(), key, key + 8);
  } else if (algorithm.id == kCalg3Des112) {
    material.insert(material.end(), key, key + 8);
  }
  return material;
}

bool Run(CryptoKey* key, std::uint8_t* data, std::uint32_t length, bool encrypt) {
  if (key == nullptr) return Fail(kNteBadKey);
  if (!key->ecb) return Fail(kNteBadKeyState);
  const auto block = static_cast<std::uint32_t>(EVP_CIPHER_get_block_size(key->cipher));
  if (length % block != 0) return Fail(kNteBadLen);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return Fail(kNteFail);
  bool ok = EVP_CipherInit_ex2(ctx, key->cipher, key->material.data(), nullptr, encrypt ? 1 : 0, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
  // EVP counts in int; ECB lets us go in pieces of whole blocks.
  constexpr std::uint32_t kPiece = 1u << 30;
  for (std::uint32_t done = 0; ok && done < length;) {
    const std::uint32_t n = length - done < kPiece ? length - done : kPiece;
    int written = 0;
    ok = EVP_CipherUpdate(ctx, data + done, &written, data + done, static_cast<int>(n)) == 1 &&
         static_cast<std::uint32_t>(written) == n;
    done += n;
  }
  EVP_CIPHER_CTX_free(ctx);
  return ok ? true : Fail(kNteFail);
}

}  // namespace

bool CryptoAcquireContext(CryptoContext** context, std::uint32_t providerType, std::uint32_t flags) {
  if (context == nullptr) return Fail(kNteFail);
  *context = nullptr;
  if (providerType != kProvRsaAes) return Fail(kNteProvTypeNotDef);
  if (flags != kCryptVerifyContext) return Fail(kNteBadFlags);
  *context = new CryptoContext;
  return true;
}

bool CryptoImportKey(CryptoContext* context, const std::uint8_t* blob, std::uint32_t length, CryptoKey** key) {
  if (key == nullptr || context == nullptr) return Fail(kNteFail);
  *key = nullptr;
  if (blob == nullptr || length < kKeyBlobHeaderSize) return Fail(kNteBadData);
  if (blob[0] != kPlainTextKeyBlob) return Fail(kNteBadType);
  if (blob[1] != kCurBlobVersion) return Fail(kNteBadData);
  const std::uint32_t algorithmId = ReadLe32(blob + 4);
  const std::uint32_t keyLength = ReadLe32(blob + 8);
  if (keyLength > length - kKeyBlobHeaderSize) return Fail(kNteBadData);
  for (const Algorithm& algorithm : kAlgorithms) {
    if (algorithm.id != algorithmId) continue;
    if (keyLength != algorithm.keyLength) return Fail(kNteBadKey);
    const EVP_CIPHER* cipher = CipherOf(algorithm.engine);
    if (cipher == nullptr) return Fail(kNteBadAlgId);
    *key = new CryptoKey{context, cipher, MaterialFor(algorithm, blob + kKeyBlobHeaderSize), false};
    ++context->liveKeys;
    return true;
  }
  return Fail(kNteBadAlgId);
}

bool CryptoSetKeyParam(CryptoKey* key, std::uint32_t param, std::uint32_t value) {
  if (key == nullptr) return Fail(kNteBadKey);
  if (param != kKpMode) return Fail(kNteBadType);
  if (value != kCryptModeEcb) return Fail(kNteBadData);
  key->ecb = true;
  return true;
}

bool CryptoEncrypt(CryptoKey* key, std::uint8_t* data, std::uint32_t& dataLength, std::uint32_t bufferLength) {
  if (dataLength > bufferLength) return Fail(kNteBadLen);
  return Run(key, data, dataLength, true);
}

bool CryptoDecrypt(CryptoKey* key, std::uint8_t* data, std::uint32_t& dataLength) {
  return Run(key, data, dataLength, false);
}

bool CryptoDestroyKey(CryptoKey* key) {
  if (key == nullptr) return Fail(kNteBadKey);
  --key->context->liveKeys;
  OPENSSL_cleanse(key->material.data(), key->material.size());
  delete key;
  return true;
}

// A context outliving its keys is what the callers promise; releasing it
// first is refused so that a wrong order shows up instead of dangling.
bool CryptoReleaseContext(CryptoContext* context) {
  if (context == nullptr) return Fail(kNteFail);
  if (context->liveKeys != 0) return Fail(kNteBadKeyState);
  delete context;
  return true;
}

std::uint32_t CryptoLastError() { return lastError; }

}  // namespace platform

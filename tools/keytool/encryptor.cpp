/*
 * Encrypts a whole file in place, so that the cleaner, decrypting with the same key record,
 * restores it. EncryptFileContent takes its chunks from a ChunkPlan built with the cleaner's
 * parameters and passes only the chunks marked decrypted to EncryptChunk. EncryptChunk dispatches
 * on the key's mode to XOR, TEA or the platform crypto provider.
 */
#include "tools/keytool/encryptor.h"

#include "cleaner/chunk_plan.h"
#include "cleaner/vaultmoth_q_cleaner.h"

#include "crypto/tea_cipher.h"
#include "crypto/xor_cipher.h"
#include "platform/crypto_provider.h"

namespace {

// Each call acquires its own verify-only context and imports the key in ECB mode; the key handle
// and the context are released on success and on failure alike.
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
  // The provider's last error is read before the key and context are released, so it still
  // describes the call that failed.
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
  // Refused up front, so the plan is never built with a block size of 0.
  if (key.blockSize == 0) {
    error = "block size 0";
    return false;
  }
  std::uint64_t position = 0;
  for (ChunkPlan plan(data.size(), key.headerLength, key.regionLength, key.mode, key.blockSize,
                      VaultmothQCleaner::kWorkBufferSize);
       !plan.Done();) {
    const Chunk chunk = plan.Next();
    // A file shorter than its header is refused by the cleaner: leave it as it is.
    if (chunk.length > data.size() - position) break;
    // Chunks not marked decrypted, such as the plain header, pass through unchanged but still
    // advance position.
    if (chunk.decrypted &&
        !EncryptChunk(data.data() + position, static_cast<std::uint32_t>(chunk.length), key, error)) {
      return false;
    }
    position += chunk.length;
    plan.Advance(chunk);
  }
  return true;
}

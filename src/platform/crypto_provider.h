#pragma once
// The platform's block-cipher service, shaped like the cryptographic provider
// the cleaner was designed against: acquire a context, import a plain key blob,
// set the key to ECB, encrypt or decrypt whole blocks, destroy the key, release
// the context. A failing call returns false and leaves its code for
// CryptoLastError(), as the provider's own error codes (negative as signed).
#include <cstdint>

namespace platform {

struct CryptoContext;
struct CryptoKey;

inline constexpr std::uint32_t kProvRsaAes = 24;
inline constexpr std::uint32_t kCryptVerifyContext = 0xF0000000;
inline constexpr std::uint32_t kKpMode = 4;
inline constexpr std::uint32_t kCryptModeEcb = 2;

// Plain key blob: bType, bVersion, 16-bit reserved, 32-bit algorithm id,
// 32-bit key length, then the key bytes. Integers little-endian.
inline constexpr std::uint8_t kPlainTextKeyBlob = 8;
inline constexpr std::uint8_t kCurBlobVersion = 2;
inline constexpr std::uint32_t kKeyBlobHeaderSize = 12;
inline constexpr std::uint32_t kCalgDes = 0x6601;
inline constexpr std::uint32_t kCalg3Des = 0x6603;
inline constexpr std::uint32_t kCalg3Des112 = 0x6609;
inline constexpr std::uint32_t kCalgAes128 = 0x660E;
inline constexpr std::uint32_t kCalgAes192 = 0x660F;
inline constexpr std::uint32_t kCalgAes256 = 0x6610;

// The provider's failure codes.
inline constexpr std::uint32_t kNteBadKey = 0x80090003;
inline constexpr std::uint32_t kNteBadLen = 0x80090004;
inline constexpr std::uint32_t kNteBadData = 0x80090005;
inline constexpr std::uint32_t kNteBadAlgId = 0x80090008;
inline constexpr std::uint32_t kNteBadFlags = 0x80090009;
inline constexpr std::uint32_t kNteBadType = 0x8009000A;
inline constexpr std::uint32_t kNteBadKeyState = 0x8009000B;
inline constexpr std::uint32_t kNteProvTypeNotDef = 0x80090017;
inline constexpr std::uint32_t kNteFail = 0x80090020;

// Only provider type kProvRsaAes with kCryptVerifyContext (no key container).
bool CryptoAcquireContext(CryptoContext** context, std::uint32_t providerType, std::uint32_t flags);
// Imports a plain key blob of `length` bytes. Known algorithms: AES-128/192/256
// (16/24/32 key bytes), 3DES (24), two-key 3DES (16), DES (8). A blob that is
// shorter than its header plus its key, names another blob type or version,
// an unknown algorithm or a key length the algorithm does not take fails.
// Bytes after the key are ignored.
bool CryptoImportKey(CryptoContext* context, const std::uint8_t* blob, std::uint32_t length, CryptoKey** key);
// Only kKpMode = kCryptModeEcb is provided; a key refuses to encrypt or
// decrypt until its mode is set so.
bool CryptoSetKeyParam(CryptoKey* key, std::uint32_t param, std::uint32_t value);
// In place, without padding: `dataLength` must be a multiple of the cipher's
// block and fit in `bufferLength`.
bool CryptoEncrypt(CryptoKey* key, std::uint8_t* data, std::uint32_t& dataLength, std::uint32_t bufferLength);
bool CryptoDecrypt(CryptoKey* key, std::uint8_t* data, std::uint32_t& dataLength);
bool CryptoDestroyKey(CryptoKey* key);
bool CryptoReleaseContext(CryptoContext* context);

// The code of the last failing call on this thread.
std::uint32_t CryptoLastError();

}  // namespace platform

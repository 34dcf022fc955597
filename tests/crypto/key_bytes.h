/*
 * Produces the byte layouts that the key parsers read, so tests can write records and containers
 * field by field. PutLe32 underlies every length and number. Body lays out a record: a mode byte,
 * a length-prefixed key, a length-prefixed name, then four 32-bit fields. Entry puts a container
 * length in front of a body, and KeyBlob builds the key bytes of provider keys. MakeKey skips
 * parsing and fills a KeyRecord directly, for cipher tests.
 */
#pragma once
// Builders for key records, key blobs and record bodies in tests.
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/key_record.h"
#include "platform/crypto_provider.h"

using Bytes = std::vector<std::uint8_t>;

// Reads two hex digits at a time. A trailing odd digit is dropped, and a non-hex pair makes
// std::stoul throw.
inline Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Writes least significant byte first: 0x01020304 becomes 04 03 02 01.
inline void PutLe32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes a four-byte header (blob type, version, two zero bytes), then algorithm and declared
// length, then the key. The declared length is passed separately so a test can make it disagree
// with the real key size.
inline Bytes KeyBlob(std::uint32_t algorithm, const Bytes& key, std::uint32_t declaredLength) {
  Bytes blob = {platform::kPlainTextKeyBlob, platform::kCurBlobVersion, 0, 0};
  PutLe32(blob, algorithm);
  PutLe32(blob, declaredLength);
  blob.insert(blob.end(), key.begin(), key.end());
  return blob;
}

inline Bytes KeyBlob(std::uint32_t algorithm, const Bytes& key) {
  return KeyBlob(algorithm, key, static_cast<std::uint32_t>(key.size()));
}

// variantKey starts zero-filled at the key's size. Tea gets an 8-byte block and every other mode
// 16.
inline KeyRecord MakeKey(std::uint8_t mode, const Bytes& key, std::uint32_t rounds = 32) {
  KeyRecord record;
  record.mode = mode;
  record.keyData = key;
  record.variantKey.assign(key.size(), 0);
  record.rounds = rounds;
  record.blockSize = mode == Tea ? 8 : 16;
  return record;
}

// A record body as the container stores it.
struct BodyFields {
  std::uint8_t mode = Xor;
  Bytes key = Bytes(16, 0xAB);
  std::string name = std::string("xyz") + '\0';  // with its zero byte
  std::uint32_t headerLength = 512;
  std::uint32_t regionLength = 4096;
  std::uint32_t rounds = 32;
  std::uint32_t blockSize = 16;
};

// With the defaults this gives 1 + 4 + 16 + 4 + 4 + 16 = 45 bytes: mode, key length, key, name
// length, the 4-byte name and four fields.
inline Bytes Body(const BodyFields& f) {
  Bytes body = {f.mode};
  PutLe32(body, static_cast<std::uint32_t>(f.key.size()));
  body.insert(body.end(), f.key.begin(), f.key.end());
  PutLe32(body, static_cast<std::uint32_t>(f.name.size()));
  body.insert(body.end(), f.name.begin(), f.name.end());
  for (const std::uint32_t v : {f.headerLength, f.regionLength, f.rounds, f.blockSize}) PutLe32(body, v);
  return body;
}

// The length counts its own four bytes, so a 45-byte body becomes an entry whose length field
// reads 49.
inline Bytes Entry(const Bytes& body) {
  Bytes entry;
  PutLe32(entry, static_cast<std::uint32_t>(body.size() + 4));
  entry.insert(entry.end(), body.begin(), body.end());
  return entry;
}

#pragma once
// The cipher engine: one key record applied to data. Reads the record's mode,
// effective key bytes and rounds; changes nothing in it. Keeps no state.
#include <cstdint>
#include <string>

#include "crypto/key_record.h"

inline constexpr std::uint32_t kCipherBlockLength = 16;

// Encrypts exactly 16 bytes in place. False after logging an ERROR line.
// REQUIRES: Xor and Tea records hold at least 16 key bytes (the loader
// rejects shorter ones).
bool EncryptBlock(std::uint8_t* block, const KeyRecord& key);

// Decrypts `length` bytes in place. Xor: every byte, key phase from the start
// of the buffer. Tea: every whole 8-byte block, the tail left alone.
// CryptoApi: the length must be a multiple of the cipher's block. False after
// logging an ERROR line; the buffer is then undefined.
bool DecryptBuffer(std::uint8_t* buffer, std::uint32_t length, const KeyRecord& key);

// DecryptBuffer without the log line, for callers off the main thread: on
// failure `error` holds the text of the ERROR line DecryptBuffer would log.
bool DecryptQuietly(std::uint8_t* buffer, std::uint32_t length, const KeyRecord& key, std::wstring& error);

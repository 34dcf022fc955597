#pragma once
// The repeating 16-byte XOR key. Encryption and decryption are the same step.
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kXorKeyLength = 16;

// Byte k of `data` is XORed with key[k mod 16], for every byte up to `length`:
// the key phase starts at `data`. `key` holds 16 bytes.
void XorWithKey(std::uint8_t* data, std::size_t length, const std::uint8_t* key);

#pragma once
// The TEA block cipher: 8-byte blocks whose two data words are big-endian,
// a 16-byte key of four little-endian words, delta 0x9E3779B9 and a chosen
// number of cycles. Blocks are independent (ECB).
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kTeaBlockSize = 8;
inline constexpr std::size_t kTeaKeyLength = 16;

// Every whole 8-byte block of `data` (length / 8 of them) in place; the last
// length mod 8 bytes are left alone. `key` holds 16 bytes. Zero rounds
// leave the data unchanged.
void TeaEncryptBlocks(std::uint8_t* data, std::size_t length, const std::uint8_t* key, std::uint32_t rounds);
void TeaDecryptBlocks(std::uint8_t* data, std::size_t length, const std::uint8_t* key, std::uint32_t rounds);

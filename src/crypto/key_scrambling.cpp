/*
 * Converts key bytes in place between their scrambled stored form and plain form, each byte on its
 * own, so that any stretch of a buffer unscrambles without the bytes around it.
 */
#include "crypto/key_scrambling.h"

namespace {
constexpr std::uint8_t kK1 = 0x5B;
constexpr std::uint8_t kK2 = 0xC3;
constexpr std::uint8_t kK3 = 0x27;
constexpr std::uint8_t kK4 = 0x9E;
}  // namespace

void UnscrambleKeyData(std::uint8_t* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    data[i] = static_cast<std::uint8_t>((static_cast<std::uint8_t>((data[i] + kK1) ^ kK2) + kK3) ^ kK4);
  }
}

void ScrambleKeyData(std::uint8_t* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    data[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(((data[i] ^ kK4) - kK3) ^ kK2) - kK1);
  }
}

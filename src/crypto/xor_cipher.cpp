#include "crypto/xor_cipher.h"

#include <cstring>

void XorWithKey(std::uint8_t* data, std::size_t length, const std::uint8_t* key) {
  // Whole 64-byte stretches against a key repeated four times: a fixed-length
  // inner loop the compiler turns into vector XORs.
  constexpr std::size_t kLane = 64;
  std::uint8_t lane[kLane];
  for (std::size_t i = 0; i < kLane; ++i) lane[i] = key[i % kXorKeyLength];
  std::size_t k = 0;
  for (; length - k >= kLane; k += kLane) {
    std::uint8_t* p = data + k;
    for (std::size_t i = 0; i < kLane; ++i) p[i] ^= lane[i];
  }
  for (; k < length; ++k) data[k] ^= lane[k % kLane];
}

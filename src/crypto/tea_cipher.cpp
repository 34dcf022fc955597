#include "crypto/tea_cipher.h"

#include <bit>
#include <cstring>

// Where the compiler can pick a variant at load time, the block loops are also
// built for 512- and 256-bit vectors; other machines run the baseline build. Clang
// before 16 names the dispatcher differently from the callers' reference, so
// the clones are left to GCC.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
#define VAULTMOTH_WIDE_VECTORS __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define VAULTMOTH_WIDE_VECTORS
#endif

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9;
// Blocks worked on together: the rounds run across the lanes with the same
// sum, which the compiler turns into vector code. Many lanes keep several
// vector chains in flight (256 measured twice as fast as 64 with 512-bit
// vectors); a short tail still gets vectors from the narrow group.
constexpr std::size_t kLanes = 256;
constexpr std::size_t kNarrowLanes = 16;

struct TeaKey {
  std::uint32_t k0, k1, k2, k3;
};

TeaKey ReadKey(const std::uint8_t* key) {
  auto le = [key](int i) {
    return static_cast<std::uint32_t>(key[i]) | static_cast<std::uint32_t>(key[i + 1]) << 8 |
           static_cast<std::uint32_t>(key[i + 2]) << 16 | static_cast<std::uint32_t>(key[i + 3]) << 24;
  };
  return {le(0), le(4), le(8), le(12)};
}

// Whole-word loads and a byte swap, which the vectorizer turns into shuffles
// (byte-wise assembly became one extract per byte).
std::uint32_t ReadBe(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}

void WriteBe(std::uint8_t* p, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof v);
}

template <std::size_t N>
[[gnu::always_inline]] inline void Load(const std::uint8_t* data, std::uint32_t (&y)[N], std::uint32_t (&z)[N]) {
  for (std::size_t l = 0; l < N; ++l) {
    y[l] = ReadBe(data + l * kTeaBlockSize);
    z[l] = ReadBe(data + l * kTeaBlockSize + 4);
  }
}

template <std::size_t N>
[[gnu::always_inline]] inline void Store(std::uint8_t* data, const std::uint32_t (&y)[N], const std::uint32_t (&z)[N]) {
  for (std::size_t l = 0; l < N; ++l) {
    WriteBe(data + l * kTeaBlockSize, y[l]);
    WriteBe(data + l * kTeaBlockSize + 4, z[l]);
  }
}

template <std::size_t N>
[[gnu::always_inline]] inline void Encrypt(std::uint8_t* data, const TeaKey& k, std::uint32_t rounds) {
  std::uint32_t y[N], z[N];
  Load(data, y, z);
  std::uint32_t sum = 0;
  for (std::uint32_t r = 0; r < rounds; ++r) {
    sum += kDelta;
    for (std::size_t l = 0; l < N; ++l) {
      y[l] += ((z[l] << 4) + k.k0) ^ (z[l] + sum) ^ ((z[l] >> 5) + k.k1);
      z[l] += ((y[l] << 4) + k.k2) ^ (y[l] + sum) ^ ((y[l] >> 5) + k.k3);
    }
  }
  Store(data, y, z);
}

// Decryption runs while sum is not 0, starting at rounds x delta; delta is odd,
// so that is exactly `rounds` steps.
template <std::size_t N>
[[gnu::always_inline]] inline void Decrypt(std::uint8_t* data, const TeaKey& k, std::uint32_t rounds) {
  std::uint32_t y[N], z[N];
  Load(data, y, z);
  std::uint32_t sum = rounds * kDelta;
  for (std::uint32_t r = 0; r < rounds; ++r) {
    for (std::size_t l = 0; l < N; ++l) {
      z[l] -= ((y[l] << 4) + k.k2) ^ (y[l] + sum) ^ ((y[l] >> 5) + k.k3);
      y[l] -= ((z[l] << 4) + k.k0) ^ (z[l] + sum) ^ ((z[l] >> 5) + k.k1);
    }
    sum -= kDelta;
  }
  Store(data, y, z);
}

template <void (*Wide)(std::uint8_t*, const TeaKey&, std::uint32_t),
          void (*Narrow)(std::uint8_t*, const TeaKey&, std::uint32_t),
          void (*Single)(std::uint8_t*, const TeaKey&, std::uint32_t)>
[[gnu::always_inline]] inline void EachBlock(std::uint8_t* data, std::size_t length, const std::uint8_t* key, std::uint32_t rounds) {
  const TeaKey k = ReadKey(key);
  const std::size_t blocks = length / kTeaBlockSize;
  std::size_t b = 0;
  for (; blocks - b >= kLanes; b += kLanes) Wide(data + b * kTeaBlockSize, k, rounds);
  for (; blocks - b >= kNarrowLanes; b += kNarrowLanes) Narrow(data + b * kTeaBlockSize, k, rounds);
  for (; b < blocks; ++b) Single(data + b * kTeaBlockSize, k, rounds);
}

}  // namespace

VAULTMOTH_WIDE_VECTORS void TeaEncryptBlocks(std::uint8_t* data, std::size_t length, const std::uint8_t* key, std::uint32_t rounds) {
  EachBlock<Encrypt<kLanes>, Encrypt<kNarrowLanes>, Encrypt<1>>(data, length, key, rounds);
}

VAULTMOTH_WIDE_VECTORS void TeaDecryptBlocks(std::uint8_t* data, std::size_t length, const std::uint8_t* key, std::uint32_t rounds) {
  EachBlock<Decrypt<kLanes>, Decrypt<kNarrowLanes>, Decrypt<1>>(data, length, key, rounds);
}

// DecryptBuffer throughput per key kind on one cleaner chunk, against memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "crypto/cipher.h"
#include "platform/crypto_provider.h"

namespace {

// Each timed iteration works on one million bytes, and SetBytesProcessed multiplies the iteration
// count by this, so every benchmark here reports throughput over the same chunk size.
constexpr std::size_t kChunk = 1000000;

// The variant key is sized to match keyData; rounds is passed through unchanged, and the Xor and
// AES benchmarks give 0.
KeyRecord MakeKey(std::uint8_t mode, std::vector<std::uint8_t> key, std::uint32_t rounds) {
  KeyRecord record;
  record.mode = mode;
  record.keyData = std::move(key);
  record.variantKey.assign(record.keyData.size(), 0);
  record.rounds = rounds;
  return record;
}

// The blob is four header bytes, then the algorithm and the key length as four little-endian bytes
// each, then `length` key bytes i*7+1; for 128 bits that is 4 + 8 + 16 = 28 bytes, the key
// starting 1, 8, 15.
std::vector<std::uint8_t> AesBlob(std::uint32_t algorithm, std::uint32_t length) {
  std::vector<std::uint8_t> blob = {platform::kPlainTextKeyBlob, platform::kCurBlobVersion, 0, 0};
  for (const std::uint32_t v : {algorithm, length}) {
    for (int i = 0; i < 4; ++i) blob.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  for (std::uint32_t i = 0; i < length; ++i) blob.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  return blob;
}

// The buffer is filled once and decrypted in place on every iteration, so after the first pass
// each call works on the previous pass's output; a failing call marks the benchmark as errored.
void Run(benchmark::State& state, const KeyRecord& key) {
  std::vector<std::uint8_t> buffer(kChunk, 0x5A);
  for (auto _ : state) {
    if (!DecryptBuffer(buffer.data(), kChunk, key)) state.SkipWithError("DecryptBuffer failed");
    // DoNotOptimize and ClobberMemory keep the compiler from dropping the writes as unused, for
    // the memcpy baseline as well.
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint8_t> from(kChunk, 0x5A), to(kChunk);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kChunk);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}

void BM_Xor(benchmark::State& state) {
  Run(state, MakeKey(Xor, std::vector<std::uint8_t>(16, 0x3C), 0));
}

void BM_Tea(benchmark::State& state) {
  // The rounds come from the Arg values registered below: 16, 32 and 64.
  Run(state, MakeKey(Tea, std::vector<std::uint8_t>(16, 0x3C), static_cast<std::uint32_t>(state.range(0))));
}

void BM_Aes(benchmark::State& state) {
  const auto bits = static_cast<std::uint32_t>(state.range(0));
  // Any width other than 128 or 192 selects the 256-bit algorithm.
  const std::uint32_t algorithm = bits == 128 ? platform::kCalgAes128 : bits == 192 ? platform::kCalgAes192
                                                                                     : platform::kCalgAes256;
  // Dividing by 8 gives the key length in bytes: 16, 24 or 32.
  Run(state, MakeKey(CryptoApi, AesBlob(algorithm, bits / 8), 0));
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Xor);
BENCHMARK(BM_Tea)->Arg(16)->Arg(32)->Arg(64);
BENCHMARK(BM_Aes)->Arg(128)->Arg(192)->Arg(256);
BENCHMARK_MAIN();

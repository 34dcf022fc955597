// Truncated, bit-flipped and random containers and key files must be refused
// without reading outside the buffer (run under the sanitizer build).
#include <gtest/gtest.h>

#include <random>

#include "crypto/key_bytes.h"
#include "crypto/key_container.h"
#include "crypto/key_scrambling.h"
#include "support/run_log_capture.h"

namespace {

Bytes ValidContainer() {
  Bytes container;
  for (const BodyFields& f : {BodyFields{}, BodyFields{.mode = Tea, .blockSize = 8},
                              BodyFields{.mode = CryptoApi, .key = KeyBlob(platform::kCalgAes128, Bytes(16, 1))}}) {
    const Bytes entry = Entry(Body(f));
    container.insert(container.end(), entry.begin(), entry.end());
  }
  return container;
}

// Heap copies of the exact size, so that one byte too far is an ASan report.
bool LoadExact(const Bytes& bytes, std::size_t& count) {
  const auto copy = std::make_unique<std::uint8_t[]>(bytes.size() + 1);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  Bytes exact(copy.get(), copy.get() + bytes.size());
  KeySet keys;
  const bool ok = LoadKeyContainer(keys, exact.data(), exact.size());
  count = keys.size();
  return ok;
}

bool ParseExact(const Bytes& bytes) {
  Bytes exact(bytes);
  exact.shrink_to_fit();
  KeyRecord record;
  return ParseKeyRecord(record, exact.data(), exact.size());
}

TEST(LoaderFuzzTest, EveryTruncationOfAContainerIsSafe) {
  RunLogCapture log;
  const Bytes container = ValidContainer();
  std::size_t count = 0;
  ASSERT_TRUE(LoadExact(container, count));
  ASSERT_EQ(count, 3u);
  std::size_t boundary = 0;
  std::vector<std::size_t> boundaries = {0};
  while (boundary < container.size()) {
    // Reads only the low two bytes of each entry length, enough for these entries, and steps from
    // entry start to entry start.
    boundary += container[boundary] | container[boundary + 1] << 8;
    boundaries.push_back(boundary);
  }
  // Only cuts at entry starts, including 0 for the empty container, leave whole entries and load
  // successfully; every other cut must fail.
  for (std::size_t cut = 0; cut < container.size(); ++cut) {
    const bool atBoundary = std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
    EXPECT_EQ(LoadExact(Bytes(container.begin(), container.begin() + cut), count), atBoundary) << "cut at " << cut;
  }
}

TEST(LoaderFuzzTest, EveryTruncationOfAKeyFileIsRefused) {
  RunLogCapture log;
  const Bytes body = Body(BodyFields{.mode = Tea, .blockSize = 8});
  ASSERT_TRUE(ParseExact(body));
  // Every field is required, so any strict prefix of a body is refused.
  for (std::size_t cut = 0; cut < body.size(); ++cut) {
    EXPECT_FALSE(ParseExact(Bytes(body.begin(), body.begin() + cut))) << "cut at " << cut;
  }
}

TEST(LoaderFuzzTest, FlippedAndRandomBytesNeverCrash) {
  RunLogCapture log;
  // A fixed seed keeps every run on the same inputs.
  std::mt19937 random(20240601);
  const Bytes container = ValidContainer();
  std::size_t count = 0;
  for (int round = 0; round < 400; ++round) {
    Bytes flipped = container;
    // One to four single-bit flips per round, cycling with the round number.
    for (int flips = 1 + round % 4; flips > 0; --flips) flipped[random() % flipped.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    LoadExact(flipped, count);
    Bytes noise(random() % 96);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    // Sets only the low byte of the first entry length to the buffer size; the other three length
    // bytes stay random.
    if (!noise.empty() && round % 2 == 0) noise[0] = static_cast<std::uint8_t>(noise.size());  // plausible entry length
    LoadExact(noise, count);
    // A key file is scrambled on disk; random bytes go through the same path.
    UnscrambleKeyData(noise.data(), noise.size());
    ParseExact(noise);
    // count comes from the noise load. Each entry takes at least its four length bytes, so there
    // are at most size / 4 entries plus one.
    EXPECT_LE(count, noise.size() / 4 + 1);
  }
}

}  // namespace

#include "crypto/parallel_decrypt.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "crypto/cipher.h"
#include "log/message.h"
#include "platform/interrupt.h"

namespace {
// A multiple of every block the engine knows (8 and 16) and of the XOR key.
constexpr std::uint32_t kSliceAlignment = 16;
// Below this a thread costs more than it saves.
constexpr std::uint32_t kSmallestSlice = 128 * 1024;
}  // namespace

bool DecryptInSlices(std::uint8_t* buffer, std::uint32_t length, const KeyRecord& key, unsigned slices) {
  if (slices <= 1) return DecryptBuffer(buffer, length, key);
  std::uint32_t step = length / slices + 1;
  step += (kSliceAlignment - step % kSliceAlignment) % kSliceAlignment;
  std::vector<std::wstring> errors(slices);
  std::vector<char> failed(slices, 0);
  auto work = [&](unsigned i) {
    const auto begin = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{step} * i, length));
    const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{begin} + step, length));
    if (begin < end && !DecryptQuietly(buffer + begin, end - begin, key, errors[i])) failed[i] = 1;
  };
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < slices; ++i) {
    try {
      threads.emplace_back([&work, i] {
        platform::KeepInterruptsFromThisThread();
        work(i);
      });
    } catch (const std::system_error&) {
      work(i);  // no thread to be had: this one does the slice
    }
  }
  work(0);
  for (std::thread& thread : threads) thread.join();
  const auto first = std::find(failed.begin(), failed.end(), 1);
  if (first == failed.end()) return true;
  LogLine(Severity::Error, errors[static_cast<std::size_t>(first - failed.begin())]);
  return false;
}

bool DecryptInParallel(std::uint8_t* buffer, std::uint32_t length, const KeyRecord& key) {
  // XOR runs at memory speed: threads would only add their start-up.
  if (key.mode == Xor) return DecryptBuffer(buffer, length, key);
  // Asked once: the library reads a system file for it every time.
  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return DecryptInSlices(buffer, length, key, std::min<unsigned>(cores, length / kSmallestSlice));
}

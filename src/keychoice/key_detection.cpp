#include "keychoice/key_detection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "cleaner/name_rules.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "crypto/test_vectors.h"
#include "log/message.h"
#include "log/printable.h"
#include "platform/interrupt.h"
#include "streams/raw_file.h"

namespace {

constexpr std::uint64_t kBlock = 16;
constexpr std::uint64_t kWindow = 4 * kBlock;

bool AllSameByte(const std::uint8_t* block) {
  return std::all_of(block + 1, block + kBlock, [&](std::uint8_t b) { return b == block[0]; });
}

// Tests the window that starts at `offset` of the `loaded` bytes of `chunk`
// against every key's test vectors; adds the keys found that are not in `found` yet.
void TestWindow(const KeySet& keys, const std::uint8_t* chunk, std::uint64_t loaded, std::uint64_t offset,
                std::vector<std::size_t>& found) {
  for (std::size_t j = 0; j < keys.size(); ++j) {
    const KeyRecord& key = *keys[j];
    if (key.blockSize == 0) continue;
    const std::uint64_t probe = offset + key.headerLength % key.blockSize;
    // A probe reaching past the loaded bytes would compare stale data.
    if (probe + kBlock > loaded) continue;
    if (MatchTestVector(key, chunk + probe).found && std::find(found.begin(), found.end(), j) == found.end()) {
      found.push_back(j);
    }
  }
}

}  // namespace

bool FindKeysInContent(VaultmothQCleaner& cleaner, RawFile& file, const std::wstring& path,
                       std::vector<std::size_t>& found) {
  found.clear();
  if (file.Seek(0, streams::Begin) != 0) {
    LogLine(Severity::Error, L"Can't read file [" + Printable(path) + L"]");
    return false;
  }
  const std::uint64_t size = file.GetSize();
  const std::uint64_t blocks = size / kBlock;
  if (size >= 64 && blocks > 4) {
    std::uint8_t* chunk = cleaner.workBuffer.get();
    constexpr std::uint64_t kChunkBlocks = VaultmothQCleaner::kWorkBufferSize / kBlock;
    std::uint64_t loaded = 0;
    std::uint64_t i = kChunkBlocks + 1;  // the first step loads a chunk
    // The last candidate's pattern is kept as a copy: a reload overwrites the
    // buffer it came from. Until a window has been a candidate, the pattern is
    // blocks 0 and 1 of whichever chunk is loaded now.
    std::array<std::uint8_t, 2 * kBlock> candidate{};
    bool haveCandidate = false;
    for (std::uint64_t step = 0; step < blocks - 4; ++step) {
      if (i > kChunkBlocks) {
        platform::StopIfInterrupted();
        const std::int32_t n = file.Read(chunk, VaultmothQCleaner::kWorkBufferSize);
        if (n < 0) {
          LogLine(Severity::Error, L"Can't read file [" + Printable(path) + L"]");
          return false;
        }
        loaded = static_cast<std::uint64_t>(n);
        i = 1;
        continue;
      }
      const std::uint64_t offset = i * kBlock;
      ++i;
      if (offset + kWindow > loaded) continue;
      const std::uint8_t* window = chunk + offset;
      if (std::memcmp(window, window + 2 * kBlock, 2 * kBlock) != 0) continue;
      const std::uint8_t* last = haveCandidate ? candidate.data() : chunk;
      if (std::memcmp(window, last, candidate.size()) == 0) continue;
      std::memcpy(candidate.data(), window, candidate.size());
      haveCandidate = true;
      if (AllSameByte(window)) continue;
      TestWindow(cleaner.keys, chunk, loaded, offset, found);
    }
  }
  return true;
}

bool DetectProbableKeys(VaultmothQCleaner& cleaner, RawFile& file, const std::wstring& path, ProbableKeys& found) {
  found = ProbableKeys{};
  if (!FindKeysInContent(cleaner, file, path, found.keys)) return false;
  found.starred = found.keys.size();
  const std::wstring extension = LoweredExtension(path);
  for (std::size_t j = 0; j < cleaner.keys.size(); ++j) {
    if (cleaner.keys[j]->name == extension && std::find(found.keys.begin(), found.keys.end(), j) == found.keys.end()) {
      found.keys.push_back(j);
    }
  }
  return true;
}

std::wstring ProbableKeysText(const ProbableKeys& found) {
  std::wstring text;
  for (std::size_t i = 0; i < found.keys.size(); ++i) {
    text += std::to_wstring(found.keys[i]) + (i < found.starred ? L"* " : L" ");
  }
  return text;
}

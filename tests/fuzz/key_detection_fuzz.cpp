// Key detection over fuzzed content with all keys and their test vectors:
// no read outside the loaded bytes, and every key it names exists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <string>

#include "cleaner/vaultmoth_q_cleaner.h"
#include "crypto/test_vectors.h"
#include "fuzz/fuzz_support.h"
#include "keychoice/key_detection.h"
#include "platform/text.h"
#include "streams/raw_file.h"

namespace {

struct Detector {
  Detector() {
    cleaner.mode = DetectKeys;
    cleaner.keys = LoadTestKeys();
    BuildTestVectors(cleaner.keys);
    cleaner.workBuffer.reset(new std::uint8_t[VaultmothQCleaner::kWorkBufferSize]);
  }
  VaultmothQCleaner cleaner;
};

// "3* 10 " and the like: numbers below `keyCount`, each followed by "* " or " ".
bool WellFormed(const std::wstring& text, std::size_t keyCount) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t number = 0;
    const std::size_t start = i;
    while (i < text.size() && std::iswdigit(static_cast<wint_t>(text[i]))) number = number * 10 + (text[i++] - L'0');
    if (i == start || number >= keyCount) return false;
    if (i < text.size() && text[i] == L'*') ++i;
    if (i >= text.size() || text[i++] != L' ') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Detector state;
  KeepRunLogOpen();
  const std::string path = FuzzScratchDir() + "/sample.doc.kx9";
  WriteFile(path, data, size);
  ProbableKeys found;
  const std::wstring wide = platform::FromNative(path);
  RawFile file(kNoSizeLimit, OpenRequest{wide.c_str(), ReadOnly});
  if (!DetectProbableKeys(state.cleaner, file, wide, found)) std::abort();
  if (!WellFormed(ProbableKeysText(found), state.cleaner.keys.size())) std::abort();
  return 0;
}

// Cleaning one file of fuzzed content with a key of each kind: whatever the
// content and length, the cleaner either writes a complete output and moves
// the input aside, or leaves the input alone and no output.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/commit_batch.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "console/console_handler.h"
#include "console/progress_line.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"
#include "targets/file_in_folder.h"

namespace {

// xor "lkd" (odd header), tea "enc1", tea "locked" (header 3), aes-128 "kx9",
// aes-256 "zzv" (header 7): every chunk rule and cipher.
constexpr int kKeys[] = {2, 5, 6, 9, 11};

struct Cleaner {
  Cleaner() {
    console.silent = true;
    cleaner.mode = KeyId;
    cleaner.keys = LoadTestKeys();
    cleaner.workBuffer.reset(new std::uint8_t[VaultmothQCleaner::kWorkBufferSize]);
  }
  VaultmothQCleaner cleaner;
};

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Cleaner state;
  KeepRunLogOpen();
  if (size == 0) return 0;
  // The first byte picks the key and the file name's first letter (the TEA variant).
  const int keyId = kKeys[data[0] % std::size(kKeys)];
  state.cleaner.keyId = keyId;
  const KeyRecord& key = *state.cleaner.keys[keyId];
  const std::string name(1, static_cast<char>('a' + data[0] % 26));
  const std::string output = FuzzScratchDir() + "/" + name;
  const std::string input = output + "." + platform::ToNative(key.name);
  const std::string backup = input + ".backup_by_ovex";
  WriteFile(input, data + 1, size - 1);

  auto progress = std::make_unique<ProgressLine>(L"fuzz");
  const std::optional<FileInFolder> file = FileAtPath(platform::FromNative(input));
  if (!file) std::abort();
  int result = state.cleaner.CleanFile(*file, *progress);
  if (result == kCleanStaged) {
    // Committed as a run commits it; then the output must be complete.
    PendingOutputs().Add({*file, std::move(state.cleaner.staged), state.cleaner.stagedSize, std::move(progress),
                          ThisFileRecord()});
    PendingOutputs().Finish();
    result = kCleanDone;
  }
  struct stat st;
  const bool outputThere = ::lstat(output.c_str(), &st) == 0;
  if (result == kCleanDone) {
    // A complete output: as long as the input, which now sits under the backup name.
    if (!outputThere || static_cast<std::size_t>(st.st_size) != size - 1 || !Exists(backup) || Exists(input)) {
      std::abort();
    }
  } else if (outputThere || !Exists(input)) {
    std::abort();
  }
  ::unlink(output.c_str());
  ::unlink(backup.c_str());
  ::unlink(input.c_str());
  return 0;
}

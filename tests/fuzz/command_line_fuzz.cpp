// Switch and target parsing over fuzzed argument lists: the standard
// switches, the cleaner's own, then every remaining target as a walk root.
// Arguments are the input split at zero bytes, converted as the system's
// bytes are.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner/vaultmoth_q_cleaner.h"
#include "cli/run_options.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"
#include "targets/scan_root.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeepRunLogOpen();
  std::vector<std::wstring> arguments{L"vaultmoth-cleaner"};
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start <= bytes.size();) {
    const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
    arguments.push_back(platform::FromNative(bytes.substr(start, end - start)));
    start = end + 1;
  }
  RunOptions options;
  if (ParseStandardOptions(options, arguments)) return 0;
  VaultmothQCleaner cleaner;
  if (!cleaner.ParseArguments(options.arguments)) return 0;
  for (const std::wstring& target : options.arguments) {
    ScanRoot root;
    if (root.SetPath(target) == 0 && root.path.empty()) __builtin_trap();  // an accepted root names something
  }
  return 0;
}

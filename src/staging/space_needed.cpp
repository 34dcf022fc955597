#include "staging/space_needed.h"

#include <algorithm>

#include "cleaner/vaultmoth_q_cleaner.h"

std::uint64_t SpaceNeeded(const platform::FileFacts& input, std::uint64_t regionBytes, bool cloned) {
  if (cloned) return regionBytes;
  // The header, and the plain chunk the type check reads when the region
  // ends inside its sample: at most a work buffer each, written even where
  // the input has a hole.
  constexpr std::uint64_t kReadPlainBytes = 2 * std::uint64_t{VaultmothQCleaner::kWorkBufferSize};
  // Each term is at most the file's size: no sum wraps.
  const std::uint64_t plain = std::min(input.allocated, input.size - std::min(regionBytes, input.size));
  return std::min(input.size, plain + std::min(regionBytes, input.size) + kReadPlainBytes);
}

#pragma once
// The new disk space an output takes: what the free-space check weighs.
#include <cstdint>

#include "platform/file.h"

// The space the output of `input` takes, whose decrypted region is
// `regionBytes` long. The plain bytes are copied without the input's holes,
// so they take at most the input's own blocks; the region is written whole,
// and so are the few plain bytes the cleaner reads itself (the header and the
// start of the file). `cloned`: the output shares the input's blocks already,
// and only the region takes new ones.
std::uint64_t SpaceNeeded(const platform::FileFacts& input, std::uint64_t regionBytes, bool cloned);

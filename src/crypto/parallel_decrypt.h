#pragma once
// Decryption of one large buffer spread over the machine's cores. Blocks are
// independent (ECB) and the XOR key phase depends only on the offset from the
// buffer's start, so slices cut at multiples of 16 bytes decrypt exactly as
// the whole buffer would.
#include <cstdint>

#include "crypto/key_record.h"

// As DecryptBuffer, on up to `slices` threads (the caller's among them).
// A failure in any slice fails the call and logs one ERROR line, that of the
// first failing slice.
bool DecryptInSlices(std::uint8_t* buffer, std::uint32_t length, const KeyRecord& key, unsigned slices);

// As DecryptBuffer, on as many cores as pay for the buffer's length.
bool DecryptInParallel(std::uint8_t* buffer, std::uint32_t length, const KeyRecord& key);

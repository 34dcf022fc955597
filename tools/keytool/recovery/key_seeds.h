#pragma once
// Where the search for a key starts. Wherever the original held a run of
// zero bytes, the encrypted file holds the key itself, at file offsets that
// are multiples of 16 in the order of offset mod 16; a run of 0xFF bytes
// holds its complement and a run of spaces the key XOR 0x20 (the search
// tries such constants itself). Such runs show as a 16-byte block repeated
// right after itself. The most frequent byte at each offset mod 16 near the
// start is a further guess.
#include <vector>

#include "tools/keytool/recovery/xor_layout.h"

// Distinct starting keys, the most promising first.
std::vector<PhaseKey> SeedKeys(const std::vector<FileBytes>& files);

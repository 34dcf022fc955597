#pragma once
// Recovers a repeating 16-byte XOR key from an original file and its
// encrypted copy. Their XOR is 0 in the plain header and after the region and
// the key repeated with period 16 inside it, so the pair shows the key and,
// within limits, the layout:
//   - the header ends at the first differing byte (a key that starts with
//     zero bytes makes it look longer, which decrypts the same bytes);
//   - the region ends after the last differing byte, rounded up to a whole
//     4 bytes as the encryptor leaves it; when the differing bytes reach the
//     end of the file the region's real length cannot be seen at all.
// Every byte is then checked against the cleaner's own chunk plan, so a
// derived key always decrypts this pair back to the original exactly.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/keytool/key_list.h"

struct DeriveLayout {
  std::optional<std::uint32_t> headerLength;  // inferred when absent
  std::optional<std::uint32_t> regionLength;  // inferred when absent
};

// Fills mode, key, headerLength, regionLength, rounds and blockSize of
// `entry` (the name is the caller's). False with `error` when the pair is no
// XOR encryption the cleaner could undo with one key and one layout.
bool DeriveXorKey(const std::vector<std::uint8_t>& original, const std::vector<std::uint8_t>& encrypted,
                  const DeriveLayout& layout, KeyEntry& entry, std::string& error);

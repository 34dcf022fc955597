#include "tools/keytool/recovery/xor_layout.h"

#include <algorithm>

KeyRecord XorKeyRecord(const PhaseKey& key, const XorLayout& layout, std::uint64_t longest) {
  KeyRecord record;
  record.mode = Xor;
  record.keyData.resize(key.size());
  for (std::size_t j = 0; j < key.size(); ++j) record.keyData[j] = key[(layout.header + j) % key.size()];
  record.variantKey.assign(key.size(), 0);
  record.headerLength = static_cast<std::uint32_t>(layout.header);
  const std::uint64_t region = layout.open ? std::max<std::uint64_t>(longest, layout.header + 1) - layout.header
                                           : layout.end - layout.header;
  // A whole file's last chunk is cut to a multiple of 4: round up, so that
  // the longest file is still decrypted to its last byte.
  record.regionLength = static_cast<std::uint32_t>(layout.open ? (region + 3) / 4 * 4 : region);
  record.blockSize = static_cast<std::uint32_t>(key.size());
  return record;
}

bool KeyIsZeroOver(const PhaseKey& key, std::uint64_t from, std::uint64_t to) {
  if (to - from >= key.size()) return std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0; });
  for (std::uint64_t p = from; p < to; ++p) {
    if (key[p % key.size()] != 0) return false;
  }
  return true;
}

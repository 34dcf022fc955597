/*
 * Builds a Tea key's variant key by XORing each key byte with a one-byte seed that rotates left
 * after every byte.
 */
#include "crypto/key_variant.h"

void DeriveVariant(KeyRecord& record, std::int32_t v) {
  if (record.mode != Tea) return;
  record.variant = v;
  if (v == -1) return;
  auto s = static_cast<std::uint8_t>(v);
  record.variantKey.resize(record.keyData.size());
  for (std::size_t k = 0; k < record.keyData.size(); ++k) {
    record.variantKey[k] = record.keyData[k] ^ s;
    // For example, seed 0x81 becomes 0x03: the high bit wraps round to bit 0.
    s = static_cast<std::uint8_t>(s << 1 | s >> 7);
  }
}

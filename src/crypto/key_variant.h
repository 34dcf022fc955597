#pragma once
#include <cstdint>

#include "crypto/key_record.h"

// Sets the record's variant. Only Tea keys have variants: for them
// variantKey[k] = keyData[k] XOR s, with s starting at the low byte of `v` and
// rotated left by one bit per key byte; -1 means no variant. Xor and
// CryptoApi records are left as they are.
void DeriveVariant(KeyRecord& record, std::int32_t v);

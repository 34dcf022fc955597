#pragma once
// Trying a key on a file's first bytes: they are decrypted exactly as cleaning
// would decrypt them and the type check judges the result. Nothing is written.
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/key_record.h"
#include "typecheck/type_check.h"

// How many of the file's first bytes (at most `sampleLimit` of its `size`)
// decrypt as they do in the whole file: a sample that ends inside the
// encrypted region is cut back to whole blocks.
// REQUIRES: key.blockSize is not 0.
std::uint64_t TrialLength(const KeyRecord& key, std::uint64_t size, std::uint64_t sampleLimit);

// The type check's verdict on `start`, the file's first bytes, decrypted with
// `key` at its current variant; `output` is the name the plain file would
// get, which tells its type.
TypeVerdict Trial(const KeyRecord& key, const std::vector<std::uint8_t>& start, const std::wstring& output);

#pragma once
// The binary form of key records and containers, before scrambling:
// body = mode, key length, key, name length (with its zero), name, zero,
// headerLength, regionLength, rounds, blockSize (integers 32-bit
// little-endian); container = each body behind its 32-bit entry length.
// A region known only as a lower bound sets the mode byte's high bit, which
// cleaners that do not know it refuse as an unknown mode.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/keytool/key_list.h"

std::vector<std::uint8_t> RecordBody(const KeyEntry& entry);
std::vector<std::uint8_t> Container(const std::vector<KeyEntry>& entries);

// The inverse of the two above, strict: a body must end right after its
// block size. False with `error` saying where the data stops making sense.
bool ReadRecordBody(const std::uint8_t* body, std::size_t length, KeyEntry& entry, std::string& error);
bool ReadContainer(const std::vector<std::uint8_t>& container, std::vector<KeyEntry>& entries, std::string& error);

#pragma once
// Makes test data the way the malware family encrypts a file, as the exact
// inverse of the cleaner: it walks the cleaner's own chunk plan and encrypts
// what the cleaner decrypts. Tea keys take their variant from the first
// character of the file name, seeded as the cleaner seeds it.
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/key_record.h"

// Encrypts `data` (a whole file) in place with `key`, whose variant the
// caller has set. False with `error` when the provider refuses the key or a
// chunk length.
bool EncryptFileContent(std::vector<std::uint8_t>& data, const KeyRecord& key, std::string& error);

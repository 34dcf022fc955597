#pragma once
// The human-readable key list, one key per line:
//
//   kind  key-hex  extension  header-length  region-length  rounds  block-size
//
// kind: xor, tea (key-hex = the raw key bytes), aes128, aes192, aes256, 3des,
// 3des112, des (key-hex = the cipher key; stored as a plain key blob) or blob
// (key-hex = a complete key blob, stored as is). extension: lower-case, without
// the dot, "-" for none; UTF-8 here, Windows-1252 in the container. Numbers are
// decimal or 0x-hex, 32 bits. "#" starts a comment; blank lines are skipped.
// The key number is the position among the key lines, from 0.
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/key_record.h"

struct KeyEntry {
  std::uint8_t mode = 0;
  std::vector<std::uint8_t> key;  // as stored: for CryptoApi the key blob
  std::string name;               // Windows-1252 bytes, no terminating zero
  std::uint32_t headerLength = 0;
  std::uint32_t regionLength = 0;
  std::uint32_t rounds = 0;
  std::uint32_t blockSize = 0;
  // Known only as "at least regionLength": key files carry it, lists do not.
  bool regionIsLowerBound = false;

  bool operator==(const KeyEntry&) const = default;
};

// One number field of the list: decimal or 0x-hex, 32 bits, no sign.
bool ParseListNumber(const std::string& text, std::uint32_t& value);
// One extension field of the list ("-" for none) as Windows-1252 bytes; false
// for upper-case letters and characters Windows-1252 does not have.
bool ParseListName(const std::string& text, std::string& name);

// False with `error` naming the line when the text does not parse.
bool ParseKeyList(const std::string& text, std::vector<KeyEntry>& entries, std::string& error);
// One line per key in the list syntax (CryptoApi blobs this tool understands
// are shown by cipher, others as "blob"); a region known only as a lower
// bound says so in a comment at the end of its line.
std::string FormatKeyList(const std::vector<KeyEntry>& entries);

// The record the cleaner would load from this entry.
KeyRecord ToKeyRecord(const KeyEntry& entry);

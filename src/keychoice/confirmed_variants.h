#pragma once
// The keys files of this run confirmed, each with the TEA variant it
// confirmed: a file whose content gives no evidence of its own is cleaned
// with a confirmed variant only where its name gives that variant. A name
// starting with an ASCII letter gives one variant on every system. One
// starting outside ASCII gives whatever byte the encrypting system's code
// page made of the letter, which the run tells only through files that start
// with the same letter.
#include <compare>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "crypto/key_record.h"

class ConfirmedVariants {
 public:
  // `file` confirmed `key` at `variant` (-1 for keys without variants).
  void Add(const KeyRecord& key, std::int32_t variant, const std::wstring& file);
  // The confirmed variants of `key` that a file named `path` may take,
  // ascending; {-1} for a confirmed key without variants.
  std::vector<std::int32_t> AllowedFor(const KeyRecord& key, const std::wstring& path) const;

 private:
  struct Confirmation {
    const KeyRecord* key;
    std::int32_t variant;
    wchar_t firstLetter;  // of the confirming file's name
    auto operator<=>(const Confirmation&) const = default;
  };
  std::set<Confirmation> confirmations_;
};

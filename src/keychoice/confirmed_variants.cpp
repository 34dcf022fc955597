/*
 * Keeps a set of confirmations, each a key, a variant and the confirming file's first character,
 * and answers from it which variants a new file may be cleaned with.
 */
#include "keychoice/confirmed_variants.h"

#include "cleaner/name_rules.h"
#include "targets/path_helpers.h"

namespace {

wchar_t FirstLetter(const std::wstring& path) {
  const std::wstring_view name = FileNameOf(path);
  return name.empty() ? L'\0' : name[0];
}

}  // namespace

void ConfirmedVariants::Add(const KeyRecord& key, std::int32_t variant, const std::wstring& file) {
  confirmations_.insert({&key, variant, FirstLetter(file)});
}

std::vector<std::int32_t> ConfirmedVariants::AllowedFor(const KeyRecord& key, const std::wstring& path) const {
  const bool fixed = key.mode != Tea || NameFixesVariant(path);
  const std::int32_t own = key.mode != Tea ? -1 : VariantSeed(path);
  const wchar_t letter = FirstLetter(path);
  std::vector<std::int32_t> allowed;
  for (const Confirmation& c : confirmations_) {
    if (c.key != &key) continue;
    // Where the name fixes the variant, only confirmations at that variant count; otherwise only
    // those from files starting with the same character.
    if (fixed ? c.variant != own : c.firstLetter != letter) continue;
    // The set sorts by key and then variant, so equal variants arrive next to each other and this
    // comparison alone removes repeats.
    if (allowed.empty() || allowed.back() != c.variant) allowed.push_back(c.variant);
  }
  return allowed;
}

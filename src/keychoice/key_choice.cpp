/*
 * Picks the stored key for a file. Keys named as the file's lowered extension are the candidates.
 * A lone candidate is taken without further checks. Several candidates are narrowed to those that
 * key detection finds in the content and whose trial decryption of the first bytes passes the type
 * check. Exactly one survivor is logged and returned; any other count gives a refusal that lists
 * key numbers. KeyFor uses this only in AutoKey mode.
 */
#include "keychoice/key_choice.h"

#include <algorithm>
#include <vector>

#include "cleaner/name_rules.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "crypto/key_variant.h"
#include "keychoice/key_detection.h"
#include "keychoice/key_trial.h"
#include "keychoice/tea_variant_search.h"
#include "log/message.h"
#include "log/printable.h"
#include "streams/raw_file.h"

namespace {

// Joins the numbers with ", ": {3, 7} gives "3, 7", and an empty list gives an empty text.
std::wstring KeyNumbers(const std::vector<std::size_t>& numbers) {
  std::wstring text;
  for (const std::size_t j : numbers) text += (text.empty() ? L"" : L", ") + std::to_wstring(j);
  return text;
}

// The file's first bytes, as many as any trial needs; empty when unreadable.
std::vector<std::uint8_t> FirstBytes(RawFile& input) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(input.GetSize(), kTypeSampleLength)));
  const auto length = static_cast<std::uint32_t>(bytes.size());
  // A short read yields no bytes, so every candidate whose trial needs bytes is skipped.
  if (input.PeekAt(bytes.data(), length, 0) != static_cast<std::int32_t>(length)) return {};
  return bytes;
}

// The candidates the content points to whose output on the first bytes passes the type check.
std::vector<std::size_t> Confirmed(VaultmothQCleaner& cleaner, const std::wstring& path, RawFile& input,
                                   const std::vector<std::size_t>& candidates) {
  std::vector<std::size_t> inContent;
  const std::uint64_t position = input.GetPosition();
  const bool found = FindKeysInContent(cleaner, input, path, inContent);
  // Detection reads from the start, so the caller's position is restored here; a failed seek or an
  // unreadable file confirms nothing.
  if (input.Seek(static_cast<std::int64_t>(position), streams::Begin) != position || !found) return {};
  const std::uint64_t size = input.GetSize();
  const std::vector<std::uint8_t> first = FirstBytes(input);
  std::vector<std::size_t> confirmed;
  for (const std::size_t j : candidates) {
    if (std::find(inContent.begin(), inContent.end(), j) == inContent.end()) continue;
    KeyRecord& key = *cleaner.keys[j];
    const std::uint64_t length = TrialLength(key, size, kTypeSampleLength);
    // A key whose trial needs more bytes than were read cannot be judged, so it is not confirmed.
    if (length > first.size()) continue;
    const std::vector<std::uint8_t> start(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(length));
    const std::wstring output = OutputNameFor(path, key.name);
    // This changes the shared key record, and the variant set here stays on it after the function
    // returns.
    DeriveVariant(key, VariantSeed(path));
    // A name from another code page picks another TEA variant, as cleaning would find.
    if (const auto other = OtherTeaVariant(key, path, input, output)) DeriveVariant(key, *other);
    if (Passes(Trial(key, start, output))) confirmed.push_back(j);
  }
  return confirmed;
}

}  // namespace

KeyChoice ChooseKey(VaultmothQCleaner& cleaner, const std::wstring& path, RawFile& input) {
  const std::wstring extension = LoweredExtension(path);
  std::vector<std::size_t> candidates;
  for (std::size_t j = 0; j < cleaner.keys.size(); ++j) {
    if (cleaner.keys[j]->name == extension) candidates.push_back(j);
  }
  if (candidates.empty()) return {nullptr, L"no stored key is for its extension"};
  // With one candidate the content is not consulted at all.
  const std::vector<std::size_t> fitting = candidates.size() == 1 ? candidates : Confirmed(cleaner, path, input, candidates);
  if (fitting.empty()) {
    return {nullptr, L"its content confirms none of the keys for its extension, candidates: " + KeyNumbers(candidates)};
  }
  if (fitting.size() > 1) return {nullptr, L"several keys fit, candidates: " + KeyNumbers(fitting)};
  LogLine(Severity::Info, L"Key " + std::to_wstring(fitting.front()) + L" chosen for [" + Printable(path) + L"]");
  return {cleaner.keys[fitting.front()].get(), {}};
}

KeyChoice VaultmothQCleaner::KeyFor(const std::wstring& path, RawFile& input) {
  if (mode == AutoKey) return ChooseKey(*this, path, input);
  KeyRecord* key = ActiveKey();
  // Outside AutoKey mode the active key is used as it is; a null one becomes a refusal.
  return {key, key == nullptr ? L"unknown error ERR2" : L""};
}

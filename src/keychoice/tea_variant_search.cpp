#include "keychoice/tea_variant_search.h"

#include <vector>

#include "cleaner/name_rules.h"
#include "crypto/key_variant.h"
#include "keychoice/key_trial.h"
#include "log/message.h"
#include "log/printable.h"

namespace {

inline constexpr std::uint64_t kQuickTrialLength = 512;

// The candidates whose output on `start` passes the check.
std::vector<std::int32_t> Passing(KeyRecord& key, const std::vector<std::int32_t>& candidates,
                                  const std::vector<std::uint8_t>& start, const std::wstring& output) {
  std::vector<std::int32_t> passing;
  for (const std::int32_t variant : candidates) {
    DeriveVariant(key, variant);
    if (Passes(Trial(key, start, output))) passing.push_back(variant);
  }
  return passing;
}

}  // namespace

std::optional<std::int32_t> OtherTeaVariant(KeyRecord& key, const std::wstring& path, RawFile& input,
                                            const std::wstring& output) {
  if (key.mode != Tea || key.blockSize == 0 || NameFixesVariant(path)) return std::nullopt;
  const std::uint64_t size = input.GetSize();
  const std::uint64_t length = TrialLength(key, size, kTypeSampleLength);
  if (length <= key.headerLength) return std::nullopt;
  std::vector<std::uint8_t> start(static_cast<std::size_t>(length));
  // A file that cannot be read here fails in the cleaning loop, which reports it.
  if (input.PeekAt(start.data(), static_cast<std::uint32_t>(length), 0) != static_cast<std::int32_t>(length)) {
    return std::nullopt;
  }
  const std::int32_t derived = key.variant;
  if (Passes(Trial(key, start, output))) return std::nullopt;
  std::vector<std::int32_t> others;
  for (std::int32_t variant = 0; variant < 256; ++variant) {
    if (variant != derived) others.push_back(variant);
  }
  std::vector<std::int32_t> passing;
  // Wrong variants nearly always show in the first bytes; a quick look there
  // leaves few to try on the whole sample.
  const std::uint64_t quickLength = TrialLength(key, size, kQuickTrialLength);
  if (quickLength > key.headerLength && quickLength < length) {
    const std::vector<std::uint8_t> head(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(quickLength));
    passing = Passing(key, Passing(key, others, head, output), start, output);
  }
  // What shows the right variant may lie further in (padding, a marker after
  // a mail header): then every variant gets the whole sample.
  if (passing.empty()) passing = Passing(key, others, start, output);
  DeriveVariant(key, derived);
  // None or several: no variant stands out.
  if (passing.size() != 1) return std::nullopt;
  return passing.front();
}

void SearchTeaVariant(KeyRecord& key, const std::wstring& path, RawFile& input, const std::wstring& output) {
  const std::optional<std::int32_t> other = OtherTeaVariant(key, path, input, output);
  if (!other) return;
  DeriveVariant(key, *other);
  LogLine(Severity::Info, L"Key variant " + std::to_wstring(*other) + L" used for [" + Printable(path) +
                              L"], the variant of its name's first letter does not fit");
}

#include "cleaner/tea_variant_search.h"

#include <algorithm>
#include <vector>

#include "cleaner/chunk_plan.h"
#include "cleaner/type_check.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "crypto/cipher.h"
#include "crypto/key_variant.h"
#include "log/message.h"
#include "log/printable.h"
#include "streams/raw_file.h"
#include "targets/path_helpers.h"

namespace {

// The first bytes of the file that decrypt exactly as in the whole file: a
// sample that ends inside the region is cut back to whole blocks.
std::uint64_t TrialLength(const KeyRecord& key, std::uint64_t size) {
  const std::uint64_t sample = std::min<std::uint64_t>(size, kTypeSampleLength);
  const std::uint64_t regionEnd = std::min<std::uint64_t>(size, std::uint64_t{key.headerLength} + key.regionLength);
  if (sample <= key.headerLength || sample >= regionEnd) return sample;
  return sample - (sample - key.headerLength) % key.blockSize;
}

TypeVerdict Trial(const KeyRecord& key, const std::vector<std::uint8_t>& start, const std::wstring& output) {
  std::vector<std::uint8_t> bytes = start;
  TypeCheck check(output, bytes.size());
  TypeVerdict verdict = TypeVerdict::Fits;
  std::uint64_t position = 0;
  for (ChunkPlan plan(bytes.size(), key.headerLength, key.regionLength, key.mode, key.blockSize,
                      VaultmothQCleaner::kWorkBufferSize);
       !plan.Done();) {
    const Chunk chunk = plan.Next();
    std::uint8_t* data = bytes.data() + position;
    check.SeeInput(data, chunk.length, chunk.decrypted);
    if (chunk.decrypted) DecryptBuffer(data, static_cast<std::uint32_t>(chunk.length), key);
    if (const TypeVerdict seen = check.SeeOutput(data); seen != TypeVerdict::Fits) verdict = seen;
    position += chunk.length;
    plan.Advance(chunk);
  }
  return verdict;
}

}  // namespace

void SearchTeaVariant(KeyRecord& key, const std::wstring& path, const std::wstring& output, std::uint64_t size) {
  const std::wstring name = FileNameOf(path);
  if (key.mode != Tea || key.blockSize == 0 || name.empty() || static_cast<std::uint32_t>(name[0]) < 0x80) return;
  const std::uint64_t length = TrialLength(key, size);
  if (length <= key.headerLength) return;
  std::vector<std::uint8_t> start(static_cast<std::size_t>(length));
  RawFile input(kNoSizeLimit, OpenRequest{path.c_str(), ReadOnly});
  // A file that cannot be read here fails again in the cleaning loop, which reports it.
  if (input.Read(start.data(), static_cast<std::uint32_t>(length)) != static_cast<std::int32_t>(length)) return;

  const std::int32_t derived = key.variant;
  if (Trial(key, start, output) == TypeVerdict::Fits) return;
  std::vector<std::int32_t> passing;
  for (std::int32_t variant = 0; variant < 256; ++variant) {
    if (variant == derived) continue;
    DeriveVariant(key, variant);
    if (Trial(key, start, output) == TypeVerdict::Fits) passing.push_back(variant);
  }
  // None or several: no variant stands out, so the file goes on as before.
  if (passing.size() != 1) {
    DeriveVariant(key, derived);
    return;
  }
  DeriveVariant(key, passing.front());
  LogLine(Severity::Info, L"Key variant " + std::to_wstring(passing.front()) + L" used for [" + Printable(path) +
                              L"], the variant of its name's first letter does not fit");
}

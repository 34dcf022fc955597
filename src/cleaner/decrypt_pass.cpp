#include "cleaner/decrypt_pass.h"

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "cleaner/chunk_plan.h"
#include "cleaner/cleaner_interfaces.h"
#include "cleaner/name_rules.h"
#include "cleaner/not_cleaned.h"
#include "crypto/key_variant.h"
#include "crypto/parallel_decrypt.h"
#include "log/message.h"
#include "log/printable.h"
#include "platform/interrupt.h"
#include "typecheck/end_marks.h"
#include "typecheck/type_check.h"

namespace {

// Not a cleaner result: the pass is to start over with another variant.
constexpr int kTryVariant = -1;

ChunkPlan PlanFor(const FileToRestore& file, const KeyRecord& key) {
  return ChunkPlan(file.input.GetSize(), key.headerLength, key.regionLength, key.mode, key.blockSize,
                   file.bufferSize);
}

bool PastRegionBound(const KeyRecord& key, std::uint64_t size) {
  return key.regionIsLowerBound && size > key.RegionEnd();
}

int CannotRead(const FileToRestore& file, ProgressLine& progress) {
  LogLine(Severity::Error, L"Can't read file [" + Printable(file.path) + L"]");
  return NotCleaned(progress, file.path, Severity::Info, {}, L"can't read file");
}

int RegionTooShort(const FileToRestore& file, ProgressLine& progress) {
  const std::wstring shown = Printable(file.path);
  return NotCleaned(progress, file.path, Severity::Info,
                    L"the key's region is known only to " + std::to_wstring(file.key.RegionEnd()) + L" bytes; [" +
                        shown + L"] is longer: add it to vaultmoth-keytool recover");
}

// The key as it decrypts a file longer than its region's lower bound: to the
// file's end. Copied as they are, the bytes past the bound would stay
// encrypted as far as the region really goes; a file encrypted to its end
// shows it by the end mark coming out of the cipher.
std::optional<KeyRecord> KeyToFileEnd(const KeyRecord& key, std::uint64_t size) {
  // One byte past the end: the plan then decrypts the last bytes as it does
  // in a file that ends inside the region.
  const std::uint64_t region = size - key.headerLength + 1;
  if (region > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  KeyRecord toEnd = key.Copy();
  toEnd.regionLength = static_cast<std::uint32_t>(region);
  return toEnd;
}

std::wstring VariantList(const std::vector<std::int32_t>& variants) {
  std::wstring text;
  for (const std::int32_t v : variants) text += (text.empty() ? L"" : L", ") + std::to_wstring(v);
  return text;
}

std::wstring UnconfirmedText(const KeyRecord& key, const std::vector<std::int32_t>& allowed) {
  if (key.mode != Tea) return VerdictText(TypeVerdict::WrongKey);
  return L"decrypted content gives no evidence about the key, and " +
         (allowed.empty() ? L"no other file of this run confirms a key variant its name allows, candidates: " +
                                std::to_wstring(key.variant)
                          : L"other files of this run confirm several key variants its name allows, candidates: " +
                                VariantList(allowed));
}

// A file whose decrypted content gives no evidence for or against its key
// (at `key`'s variant): cleaned when other files of the run confirmed the
// key at the one variant its name allows (at another variant, kTryVariant
// with `variant` set to it); else it waits for the end of the run, when the
// run knows; and then it is refused (forced runs clean it with a warning).
// kCleanStaged when it is to be cleaned.
int JudgeUnconfirmed(const FileToRestore& file, const KeyRecord& key, ProgressLine& progress,
                     std::int32_t& variant) {
  const std::vector<std::int32_t> allowed = file.confirmedKeys.AllowedFor(file.key, file.path);
  const std::wstring withVariant = key.mode == Tea ? L" with key variant " + std::to_wstring(key.variant) : L"";
  if (allowed.size() == 1 && allowed.front() != key.variant) {
    variant = allowed.front();
    return kTryVariant;
  }
  if (allowed.size() == 1) {
    LogLine(Severity::Info, L"Decrypted content of [" + Printable(file.path) +
                                L"] gives no evidence about the key; other files of this run confirm it" + withVariant);
    return kCleanStaged;
  }
  if (file.mayDefer) {
    LogLine(Severity::Info, L"Decrypted content of [" + Printable(file.path) +
                                L"] gives no evidence about the key; decided at the end of the run");
    return kCleanDeferred;
  }
  if (!file.forced) return NotCleaned(progress, file.path, Severity::Info, UnconfirmedText(key, allowed));
  const std::wstring warning = ForcedVerdictText(Printable(file.path), TypeVerdict::WrongKey);
  Tell(progress, Severity::Warning,
       key.mode == Tea ? warning + L" (key variant " + std::to_wstring(key.variant) + L")" : warning);
  return kCleanStaged;
}

// One pass over the file with `key`: the file's own, or a copy of it at
// another variant or reaching the file's end (`endMustFit`: then the end
// must show the file restored). kCleanStaged once every chunk is written
// (into `written`; with none, decrypted in memory alone, for a dry run);
// kTryVariant with `variant` set as JudgeUnconfirmed says.
int DecryptPass(const FileToRestore& file, const KeyRecord& key, bool endMustFit, StagedOutput* written, bool cloned,
                ProgressLine& progress, std::int32_t& variant) {
  const std::uint64_t size = file.input.GetSize();
  TypeCheck typeCheck(file.output, size);
  // The end of the file can still confirm the key where it is decrypted too.
  const bool endMayConfirm = HasEndMark(LoweredExtension(file.output)) && size <= key.RegionEnd();
  bool unconfirmed = false;
  for (ChunkPlan plan = PlanFor(file, key); !plan.Done();) {
    platform::StopIfInterrupted();
    const std::uint64_t at = plan.Position();
    progress.SetPercent(static_cast<int>(at * 100 / size));
    const Chunk chunk = plan.Next();
    const auto n = static_cast<std::uint32_t>(chunk.length);
    // Plain bytes past the type check's sample (and past any end mark it
    // looks for) never enter the process: copied inside the system, or in a
    // clone already where they belong.
    const bool unseen = !chunk.decrypted && at >= kTypeSampleLength && !endMayConfirm;
    // Without an output there is nothing to copy them to.
    const bool skipped = unseen && (cloned || written == nullptr);
    const bool copied = unseen && !skipped && file.input.CopyRangeTo(written->File(), n);
    if (written == nullptr && unseen && file.input.Seek(static_cast<std::int64_t>(at + n), streams::Begin) != at + n) {
      return CannotRead(file, progress);
    }
    if (unseen ? !skipped && !copied && file.input.GetError() != streams::None
               : (cloned ? file.input.ReadAt(file.buffer, n, at) : file.input.Read(file.buffer, n)) !=
                     static_cast<std::int32_t>(n)) {
      return CannotRead(file, progress);
    }
    typeCheck.SeeInput(unseen ? nullptr : file.buffer, n, chunk.decrypted);
    if (chunk.decrypted && !DecryptInParallel(file.buffer, n, key)) {
      return NotCleaned(progress, file.path, Severity::Info, {}, L"decryption failed");
    }
    // Decided before anything replaces the output: a refusal drops the staged file.
    const TypeVerdict verdict = unseen ? TypeVerdict::Fits : typeCheck.SeeOutput(file.buffer);
    if (verdict == TypeVerdict::Confirms) file.confirmedKeys.Add(file.key, key.variant, file.path);
    if (verdict == TypeVerdict::NoEvidence && !endMayConfirm) {
      if (const int judged = JudgeUnconfirmed(file, key, progress, variant); judged != kCleanStaged) return judged;
    } else if (verdict == TypeVerdict::NoEvidence) {
      unconfirmed = true;  // until the file's end is seen
    } else if (!Passes(verdict)) {
      if (!file.forced) return NotCleaned(progress, file.path, Severity::Info, VerdictText(verdict));
      Tell(progress, Severity::Warning, ForcedVerdictText(Printable(file.path), verdict));
    }
    if (written != nullptr) {
      // A clone holds the plain bytes already: only decrypted ones are written.
      RawFile& output = written->File();
      const bool writes = cloned ? chunk.decrypted : !unseen;
      if (writes && ((cloned && output.Seek(static_cast<std::int64_t>(at), streams::Begin) != at) ||
                     output.WriteUnstaged(file.buffer, n) != static_cast<std::int32_t>(n))) {
        return NotWritten(progress, file.path, file.output, platform::LastError());
      }
      if (unseen && !cloned && !copied) return NotWritten(progress, file.path, file.output, platform::LastError());
      written->KeepDiskBusy();
    }
    plan.Advance(chunk);
  }
  const TypeVerdict end = unconfirmed || endMustFit ? typeCheck.EndVerdict() : TypeVerdict::NoEvidence;
  if (end == TypeVerdict::Confirms) file.confirmedKeys.Add(file.key, key.variant, file.path);
  if (endMustFit && !typeCheck.EndRestoredToTheLastByte()) return RegionTooShort(file, progress);
  if (unconfirmed && end == TypeVerdict::NoEvidence) {
    if (const int judged = JudgeUnconfirmed(file, key, progress, variant); judged != kCleanStaged) return judged;
  }
  progress.SetPercent(100);
  return kCleanStaged;
}

// The whole decision, and the output where there is one to write.
int Decide(const FileToRestore& file, StagedOutput* written, bool cloned, ProgressLine& progress) {
  const std::uint64_t size = file.input.GetSize();
  const bool pastBound = PastRegionBound(file.key, size);
  std::optional<KeyRecord> toEnd;
  if (pastBound) {
    // Without an end mark nothing could show how far the file is encrypted.
    if (HasEndMark(LoweredExtension(file.output))) toEnd = KeyToFileEnd(file.key, size);
    if (!toEnd) return RegionTooShort(file, progress);
  }
  const KeyRecord& key = toEnd ? *toEnd : file.key;
  std::int32_t variant = key.variant;
  int result = DecryptPass(file, key, pastBound, written, cloned, progress, variant);
  if (result == kTryVariant) {
    KeyRecord confirmed = key.Copy();
    DeriveVariant(confirmed, variant);
    if (file.input.Seek(0, streams::Begin) != 0) return CannotRead(file, progress);
    if (written != nullptr && written->File().Seek(0, streams::Begin) != 0) {
      return NotWritten(progress, file.path, file.output, platform::LastError());
    }
    // The run confirms this variant for the name: the pass keeps it.
    result = DecryptPass(file, confirmed, pastBound, written, cloned, progress, variant);
  }
  return result;
}

}  // namespace

int WriteDecrypted(const FileToRestore& file, StagedOutput& written, bool cloned, ProgressLine& progress) {
  if (const int result = Decide(file, &written, cloned, progress); result != kCleanStaged) return result;
  if (!written.Close()) return NotWritten(progress, file.path, file.output, platform::LastError());
  return kCleanStaged;
}

int JudgeDecrypted(const FileToRestore& file, ProgressLine& progress) {
  if (file.input.Seek(0, streams::Begin) != 0) return CannotRead(file, progress);
  return Decide(file, nullptr, false, progress);
}

bool HoldsDecryptedContent(const FileToRestore& file, RawFile& existing) {
  if (PastRegionBound(file.key, file.input.GetSize())) return false;
  if (existing.GetSize() != file.input.GetSize() || file.input.Seek(0, streams::Begin) != 0) return false;
  const auto theirs = std::make_unique<std::uint8_t[]>(file.bufferSize);
  for (ChunkPlan plan = PlanFor(file, file.key); !plan.Done();) {
    platform::StopIfInterrupted();
    const Chunk chunk = plan.Next();
    const auto n = static_cast<std::uint32_t>(chunk.length);
    if (file.input.Read(file.buffer, n) != static_cast<std::int32_t>(n) ||
        existing.Read(theirs.get(), n) != static_cast<std::int32_t>(n)) {
      return false;
    }
    if (chunk.decrypted && !DecryptInParallel(file.buffer, n, file.key)) return false;
    if (std::memcmp(file.buffer, theirs.get(), n) != 0) return false;
    plan.Advance(chunk);
  }
  return true;
}

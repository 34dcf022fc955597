#include "cleaner/decrypt_pass.h"

#include <cstring>
#include <memory>

#include "cleaner/chunk_plan.h"
#include "cleaner/cleaner_interfaces.h"
#include "cleaner/name_rules.h"
#include "cleaner/not_cleaned.h"
#include "crypto/parallel_decrypt.h"
#include "log/message.h"
#include "log/printable.h"
#include "platform/interrupt.h"
#include "typecheck/end_marks.h"
#include "typecheck/type_check.h"

namespace {

ChunkPlan PlanFor(const FileToRestore& file) {
  const KeyRecord& key = file.key;
  return ChunkPlan(file.input.GetSize(), key.headerLength, key.regionLength, key.mode, key.blockSize,
                   file.bufferSize);
}

int CannotRead(const FileToRestore& file, ProgressLine& progress) {
  LogLine(Severity::Error, L"Can't read file [" + Printable(file.path) + L"]");
  return NotCleaned(progress, file.path, Severity::Info, {}, L"can't read file");
}

// A file whose decrypted content gives no evidence for or against its key:
// cleaned when another file of the run confirmed the key; else it waits for
// the end of the run, when the run knows; and then it is refused (forced runs
// clean it with a warning). kCleanStaged when it is to be cleaned.
int JudgeUnconfirmed(const FileToRestore& file, ProgressLine& progress) {
  if (file.confirmedKeys.count(&file.key) != 0) {
    LogLine(Severity::Info, L"Decrypted content of [" + Printable(file.path) +
                                L"] gives no evidence about the key; other files of this run confirm it");
    return kCleanStaged;
  }
  if (file.mayDefer) {
    LogLine(Severity::Info, L"Decrypted content of [" + Printable(file.path) +
                                L"] gives no evidence about the key; decided at the end of the run");
    return kCleanDeferred;
  }
  if (!file.forced) return NotCleaned(progress, file.path, Severity::Info, VerdictText(TypeVerdict::WrongKey));
  Tell(progress, Severity::Warning, ForcedVerdictText(Printable(file.path), TypeVerdict::WrongKey));
  return kCleanStaged;
}

}  // namespace

int WriteDecrypted(const FileToRestore& file, StagedOutput& written, bool cloned, ProgressLine& progress) {
  const std::uint64_t size = file.input.GetSize();
  RawFile& output = written.File();
  TypeCheck typeCheck(file.output, size);
  // The end of the file can still confirm the key where it is decrypted too.
  const bool endMayConfirm = HasEndMark(LoweredExtension(file.output)) &&
                             size <= std::uint64_t{file.key.headerLength} + file.key.regionLength;
  bool unconfirmed = false;
  for (ChunkPlan plan = PlanFor(file); !plan.Done();) {
    platform::StopIfInterrupted();
    const std::uint64_t at = plan.Position();
    progress.SetPercent(static_cast<int>(at * 100 / size));
    const Chunk chunk = plan.Next();
    const auto n = static_cast<std::uint32_t>(chunk.length);
    // Plain bytes past the type check's sample (and past any end mark it
    // looks for) never enter the process: copied inside the system, or in a
    // clone already where they belong.
    const bool unseen = !chunk.decrypted && at >= kTypeSampleLength && !endMayConfirm;
    const bool copied = unseen && !cloned && file.input.CopyRangeTo(output, n);
    if (unseen ? !cloned && !copied && file.input.GetError() != streams::None
               : (cloned ? file.input.ReadAt(file.buffer, n, at) : file.input.Read(file.buffer, n)) !=
                     static_cast<std::int32_t>(n)) {
      return CannotRead(file, progress);
    }
    typeCheck.SeeInput(unseen ? nullptr : file.buffer, n, chunk.decrypted);
    if (chunk.decrypted && !DecryptInParallel(file.buffer, n, file.key)) {
      return NotCleaned(progress, file.path, Severity::Info, {}, L"decryption failed");
    }
    // Decided before anything replaces the output: a refusal drops the staged file.
    const TypeVerdict verdict = unseen ? TypeVerdict::Fits : typeCheck.SeeOutput(file.buffer);
    if (verdict == TypeVerdict::Confirms) file.confirmedKeys.insert(&file.key);
    if (verdict == TypeVerdict::NoEvidence && !endMayConfirm) {
      if (const int judged = JudgeUnconfirmed(file, progress); judged != kCleanStaged) return judged;
    } else if (verdict == TypeVerdict::NoEvidence) {
      unconfirmed = true;  // until the file's end is seen
    } else if (!Passes(verdict)) {
      if (!file.forced) return NotCleaned(progress, file.path, Severity::Info, VerdictText(verdict));
      Tell(progress, Severity::Warning, ForcedVerdictText(Printable(file.path), verdict));
    }
    // A clone holds the plain bytes already: only decrypted ones are written.
    const bool writes = cloned ? chunk.decrypted : !unseen;
    if (writes && ((cloned && output.Seek(static_cast<std::int64_t>(at), streams::Begin) != at) ||
                   output.WriteUnstaged(file.buffer, n) != static_cast<std::int32_t>(n))) {
      return NotWritten(progress, file.path, file.output, platform::LastError());
    }
    if (unseen && !cloned && !copied) return NotWritten(progress, file.path, file.output, platform::LastError());
    written.KeepDiskBusy();
    plan.Advance(chunk);
  }
  const TypeVerdict end = unconfirmed ? typeCheck.EndVerdict() : TypeVerdict::NoEvidence;
  if (end == TypeVerdict::Confirms) file.confirmedKeys.insert(&file.key);
  if (unconfirmed && end == TypeVerdict::NoEvidence) {
    if (const int judged = JudgeUnconfirmed(file, progress); judged != kCleanStaged) return judged;
  }
  progress.SetPercent(100);
  if (!written.Close()) return NotWritten(progress, file.path, file.output, platform::LastError());
  return kCleanStaged;
}

bool HoldsDecryptedContent(const FileToRestore& file, RawFile& existing) {
  if (existing.GetSize() != file.input.GetSize() || file.input.Seek(0, streams::Begin) != 0) return false;
  const auto theirs = std::make_unique<std::uint8_t[]>(file.bufferSize);
  for (ChunkPlan plan = PlanFor(file); !plan.Done();) {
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

#include "cleaner/decrypt_pass.h"

#include <cstring>
#include <memory>

#include "cleaner/chunk_plan.h"
#include "cleaner/cleaner_interfaces.h"
#include "cleaner/not_cleaned.h"
#include "cleaner/type_check.h"
#include "crypto/parallel_decrypt.h"
#include "log/message.h"
#include "log/printable.h"
#include "platform/interrupt.h"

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

}  // namespace

int WriteDecrypted(const FileToRestore& file, StagedOutput& written, ProgressLine& progress) {
  const std::uint64_t size = file.input.GetSize();
  TypeCheck typeCheck(file.output, size);
  for (ChunkPlan plan = PlanFor(file); !plan.Done();) {
    platform::StopIfInterrupted();
    progress.SetPercent(static_cast<int>(plan.Position() * 100 / size));
    const Chunk chunk = plan.Next();
    const auto n = static_cast<std::uint32_t>(chunk.length);
    // Plain bytes past the type check's sample never need to enter the process.
    const bool inKernel = !chunk.decrypted && plan.Position() >= kTypeSampleLength;
    const bool copied = inKernel && file.input.CopyRangeTo(written.File(), n);
    if (inKernel ? !copied && file.input.GetError() != streams::None
                 : file.input.Read(file.buffer, n) != static_cast<std::int32_t>(n)) {
      return CannotRead(file, progress);
    }
    typeCheck.SeeInput(file.buffer, n, chunk.decrypted);
    if (chunk.decrypted && !DecryptInParallel(file.buffer, n, file.key)) {
      return NotCleaned(progress, file.path, Severity::Info, {}, L"decryption failed");
    }
    // Decided before anything replaces the output: a refusal drops the staged file.
    if (const TypeVerdict verdict = typeCheck.SeeOutput(file.buffer); verdict != TypeVerdict::Fits) {
      if (!file.forced) return NotCleaned(progress, file.path, Severity::Info, VerdictText(verdict));
      Tell(progress, Severity::Warning, ForcedVerdictText(Printable(file.path), verdict));
    }
    if (inKernel ? !copied : written.File().WriteUnstaged(file.buffer, n) != static_cast<std::int32_t>(n)) {
      return NotWritten(progress, file.path, file.output, platform::LastError());
    }
    written.KeepDiskBusy();
    plan.Advance(chunk);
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

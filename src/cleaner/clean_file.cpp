#include "cleaner/chunk_plan.h"
#include "cleaner/key_detection.h"
#include "cleaner/name_rules.h"
#include "cleaner/overwrite_allowed.h"
#include "cleaner/run_created_files.h"
#include "cleaner/run_summary.h"
#include "cleaner/staged_output.h"
#include "cleaner/tea_variant_search.h"
#include "cleaner/type_check.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "cli/run_options.h"
#include "console/console_handler.h"
#include "console/progress_line.h"
#include "crypto/parallel_decrypt.h"
#include "crypto/key_variant.h"
#include "log/message.h"
#include "log/printable.h"
#include "platform/durable_file.h"

namespace {

int NotCleaned(const std::wstring& path, Severity severity = Severity::Info, const std::wstring& reason = {}) {
  LogLine(severity, L"Not cleaned [" + Printable(path) + L"]" + (reason.empty() ? L"" : L", " + reason));
  return kCleanNotDone;
}

int ReportProbableKeys(VaultmothQCleaner& cleaner, const std::wstring& path) {
  std::wstring keysText;
  if (!DetectProbableKeys(cleaner, path, keysText) || keysText.empty()) return kCleanNotDone;
  console << L"Probably keys: " << keysText << L"\r\n";
  LogLine(Severity::Plain, L"Probably keys for file [" + Printable(path) + L"]: " + keysText);
  return kCleanDone;
}

void MoveToBackup(const std::wstring& path) {
  const std::wstring backup = BackupNameFor(path);
  if (!OverwriteAllowed(backup)) {
    LogLine(Severity::Info, L"User doesn't allow modification of backup file [" + Printable(backup) + L"]");
    return;
  }
  if (!platform::MoveFileReplace(path, backup)) {
    LogLine(Severity::Info,
            L"Can't (backup) move file: " + Printable(path) + L"] to [" + Printable(backup) + L"]");
    return;
  }
  platform::SyncParentDirectory(backup);
  RememberCreatedFile(backup);
}

}  // namespace

int VaultmothQCleaner::CleanFile(const std::wstring& path, ProgressLine& progress) {
  if (mode == DetectKeys) return ReportProbableKeys(*this, path);
  KeyRecord* key = ActiveKey();
  if (key == nullptr) {
    return NotCleaned(path, Severity::Info, L"unknown error ERR2");
  }
  const std::int32_t inputMode = followInputLink ? ReadThroughLink : ReadOnly;
  RawFile input(kNoSizeLimit, OpenRequest{path.c_str(), inputMode});
  if (input.GetError() != streams::None) {
    return NotCleaned(path, Severity::Error, L"can't open file");
  }
  // Forced runs hand every file over; one without the key's extension must
  // not get an output name cut out of its own name.
  const std::wstring output = OutputNameFor(path, key->name);
  if (output.empty()) {
    return NotCleaned(path, Severity::Info, L"file name does not end with ." + Printable(key->name));
  }
  const std::uint64_t size = input.GetSize();
  if (size > 0 && key->headerLength > kWorkBufferSize) {
    LogLine(Severity::Error, L"Internal error ERR1");
    return NotCleaned(path);
  }
  // A dry run lists the file and stops before anything is asked or written.
  if ((GetRunOptions().flags & NoCleaningMode) != 0) {
    NotCleaned(path);
    return kCleanDone;
  }
  if (!OverwriteAllowed(output)) {
    return NotCleaned(path, Severity::Info, L"user doesn't allow modification of file [" + Printable(output) + L"]");
  }
  const auto outputAttributes = platform::GetPathAttributes(output);
  StagedOutput staged(output);
  if ((outputAttributes && outputAttributes->isDirectory) || !staged.Create(input)) {
    return NotCleaned(path, Severity::Error, L"can't create file [" + Printable(output) + L"]");
  }
  DeriveVariant(*key, VariantSeed(path));
  SearchTeaVariant(*key, path, inputMode, output, size);

  // A forced run cleans whatever it is handed: the check only warns there.
  const bool forced = (GetRunOptions().flags & ForcedMode) != 0;
  TypeCheck typeCheck(output, size);
  for (ChunkPlan plan(size, key->headerLength, key->regionLength, key->mode, key->blockSize, kWorkBufferSize);
       !plan.Done();) {
    progress.SetPercent(static_cast<int>(plan.Position() * 100 / size));
    const Chunk chunk = plan.Next();
    const auto n = static_cast<std::uint32_t>(chunk.length);
    // Plain bytes past the type check's sample never need to enter the process.
    const bool inKernel = !chunk.decrypted && plan.Position() >= kTypeSampleLength;
    const bool copied = inKernel && input.CopyRangeTo(staged.File(), n);
    if (inKernel ? !copied && input.GetError() != streams::None
                 : input.Read(workBuffer.get(), n) != static_cast<std::int32_t>(n)) {
      LogLine(Severity::Error, L"Can't read file [" + Printable(path) + L"]");
      return NotCleaned(path);
    }
    typeCheck.SeeInput(workBuffer.get(), n, chunk.decrypted);
    if (chunk.decrypted && !DecryptInParallel(workBuffer.get(), n, *key)) return NotCleaned(path);
    // Decided before anything replaces the output: a refusal drops the staged file.
    if (const TypeVerdict verdict = typeCheck.SeeOutput(workBuffer.get()); verdict != TypeVerdict::Fits) {
      if (!forced) return NotCleaned(path, Severity::Info, VerdictText(verdict));
      LogLine(Severity::Warning, ForcedVerdictText(Printable(path), verdict));
    }
    if (inKernel ? !copied : staged.File().Write(workBuffer.get(), n) != static_cast<std::int32_t>(n)) {
      LogLine(Severity::Error, L"Can't write file [" + Printable(output) + L"]");
      return NotCleaned(path);
    }
    plan.Advance(chunk);
  }
  progress.SetPercent(100);
  // The input is moved aside only once its plain copy is complete on the disk.
  if (!staged.Commit()) {
    LogLine(Severity::Error, L"Can't write file [" + Printable(output) + L"]");
    return NotCleaned(path);
  }
  RememberCreatedFile(output);
  ++ThisRunSummary().cleaned;
  ThisRunSummary().bytesWritten += size;
  MoveToBackup(path);
  LogLine(Severity::Info, L"Cleaned [" + Printable(path) + L"]");
  return kCleanDone;
}

#include "cleaner/chunk_plan.h"
#include "cleaner/file_record.h"
#include "cleaner/key_detection.h"
#include "cleaner/not_cleaned.h"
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
#include "platform/folder_files.h"
#include "platform/interrupt.h"

namespace {

int ReportProbableKeys(VaultmothQCleaner& cleaner, RawFile& input, const std::wstring& path, ProgressLine& progress) {
  ProbableKeys found;
  if (!DetectProbableKeys(cleaner, input, path, found)) return kCleanNotDone;
  FileRecord& record = ThisFileRecord();
  if (found.keys.empty()) {
    record.reason = L"no key found";
    return kCleanNotDone;
  }
  record.outcome = L"keys detected";
  record.keys.assign(found.keys.begin(), found.keys.end());
  record.starred.assign(found.keys.begin(), found.keys.begin() + static_cast<std::ptrdiff_t>(found.starred));
  const std::wstring keysText = ProbableKeysText(found);
  progress.Note(0, L"Probably keys: " + keysText);
  LogLine(Severity::Plain, L"Probably keys for file [" + Printable(path) + L"]: " + keysText);
  return kCleanDone;
}

}  // namespace

int VaultmothQCleaner::CleanFile(const FileInFolder& file, ProgressLine& progress) {
  const std::wstring& path = file.path;
  RawFile input(kNoSizeLimit,
                OpenRequest{file.name.c_str(), file.followLink ? ReadThroughLink : ReadOnly, file.folder.get()});
  if (input.GetError() != streams::None) {
    if (mode == DetectKeys) {
      LogLine(Severity::Error, L"Can't open file [" + Printable(path) + L"]");
      return kCleanNotDone;
    }
    return NotCleaned(progress, path, Severity::Error, L"can't open file");
  }
  if (mode == DetectKeys) return ReportProbableKeys(*this, input, path, progress);
  const KeyChoice choice = KeyFor(path, input);
  if (choice.key == nullptr) return NotCleaned(progress, path, Severity::Info, choice.refusal);
  KeyRecord* key = choice.key;
  // A stored key has a number; the key file's has none.
  for (std::size_t number = 0; number < keys.size(); ++number) {
    if (keys[number].get() == key) ThisFileRecord().key = static_cast<std::int64_t>(number);
  }
  // Forced runs hand every file over; one without the key's extension must
  // not get an output name cut out of its own name.
  const std::wstring output = OutputNameFor(path, key->name);
  const std::wstring outputName = OutputNameFor(file.name, key->name);
  ThisFileRecord().output = output;
  if (output.empty() || outputName.empty()) {
    return NotCleaned(progress, path, Severity::Info, L"file name does not end with ." + Printable(key->name));
  }
  const std::uint64_t size = input.GetSize();
  if (size > 0 && key->headerLength > kWorkBufferSize) {
    LogLine(Severity::Error, L"Internal error ERR1");
    return NotCleaned(progress, path, Severity::Info, {}, L"the key's header is longer than the work buffer (ERR1)");
  }
  // A dry run lists the file and stops before anything is asked or written.
  if ((GetRunOptions().flags & NoCleaningMode) != 0) {
    LogLine(Severity::Info, L"Not cleaned [" + Printable(path) + L"]");
    ThisFileRecord().outcome = L"listed";
    return kCleanDone;
  }
  const auto outputAttributes = platform::GetAttributesIn(*file.folder, outputName);
  if (!OverwriteAllowed(output, outputAttributes)) {
    return NotCleaned(progress, path, Severity::Info,
                      L"user doesn't allow modification of file [" + Printable(output) + L"]");
  }
  static const NameClaims kNoClaims;
  auto written = std::make_unique<StagedOutput>(file.folder, outputName);
  if ((outputAttributes && outputAttributes->isDirectory) ||
      !written->Create(input, claimedNames != nullptr ? *claimedNames : kNoClaims)) {
    return NotCleaned(progress, path, Severity::Error, L"can't create file [" + Printable(output) + L"]");
  }
  DeriveVariant(*key, VariantSeed(path));
  SearchTeaVariant(*key, path, input, output);

  // A forced run cleans whatever it is handed: the check only warns there.
  const bool forced = (GetRunOptions().flags & ForcedMode) != 0;
  TypeCheck typeCheck(output, size);
  for (ChunkPlan plan(size, key->headerLength, key->regionLength, key->mode, key->blockSize, kWorkBufferSize);
       !plan.Done();) {
    platform::StopIfInterrupted();
    progress.SetPercent(static_cast<int>(plan.Position() * 100 / size));
    const Chunk chunk = plan.Next();
    const auto n = static_cast<std::uint32_t>(chunk.length);
    // Plain bytes past the type check's sample never need to enter the process.
    const bool inKernel = !chunk.decrypted && plan.Position() >= kTypeSampleLength;
    const bool copied = inKernel && input.CopyRangeTo(written->File(), n);
    if (inKernel ? !copied && input.GetError() != streams::None
                 : input.Read(workBuffer.get(), n) != static_cast<std::int32_t>(n)) {
      LogLine(Severity::Error, L"Can't read file [" + Printable(path) + L"]");
      return NotCleaned(progress, path, Severity::Info, {}, L"can't read file");
    }
    typeCheck.SeeInput(workBuffer.get(), n, chunk.decrypted);
    if (chunk.decrypted && !DecryptInParallel(workBuffer.get(), n, *key)) {
      return NotCleaned(progress, path, Severity::Info, {}, L"decryption failed");
    }
    // Decided before anything replaces the output: a refusal drops the staged file.
    if (const TypeVerdict verdict = typeCheck.SeeOutput(workBuffer.get()); verdict != TypeVerdict::Fits) {
      if (!forced) return NotCleaned(progress, path, Severity::Info, VerdictText(verdict));
      Tell(progress, Severity::Warning, ForcedVerdictText(Printable(path), verdict));
    }
    if (inKernel ? !copied : written->File().WriteUnstaged(workBuffer.get(), n) != static_cast<std::int32_t>(n)) {
      return NotWritten(progress, path, output);
    }
    written->KeepDiskBusy();
    plan.Advance(chunk);
  }
  progress.SetPercent(100);
  if (!written->Close()) return NotWritten(progress, path, output);
  // The run makes it durable, puts it in place and moves the input aside
  // together with others (see the driver's commit batch).
  staged = std::move(written);
  stagedSize = size;
  return kCleanStaged;
}

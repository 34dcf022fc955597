#include <algorithm>
#include <vector>

#include "cleaner/chunk_plan.h"
#include "cleaner/file_signatures.h"
#include "cleaner/key_detection.h"
#include "cleaner/name_rules.h"
#include "cleaner/overwrite_allowed.h"
#include "cleaner/run_created_files.h"
#include "cleaner/run_summary.h"
#include "cleaner/staged_output.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "cli/run_options.h"
#include "console/console_handler.h"
#include "console/progress_line.h"
#include "crypto/cipher.h"
#include "crypto/key_variant.h"
#include "log/message.h"
#include "log/printable.h"
#include "platform/durable_file.h"

namespace {

int NotCleaned(const std::wstring& path) {
  LogLine(Severity::Info, L"Not cleaned [" + Printable(path) + L"]");
  return kCleanNotDone;
}

int ReportProbableKeys(VaultmothQCleaner& cleaner, const std::wstring& path) {
  std::wstring keysText;
  if (!DetectProbableKeys(cleaner, path, keysText) || keysText.empty()) return kCleanNotDone;
  console << L"Probably keys: " << keysText << L"\r\n";
  LogLine(Severity::Plain, L"Probably keys for file [" + Printable(path) + L"]: " + keysText);
  return kCleanDone;
}

enum class TypeVerdict { Fits, NotEncrypted, WrongKey };

// Watches the first bytes of the input and of its decrypted form, chunk by
// chunk, and judges them against the signature of the output's type once
// all of them have passed. Judges only when at least one of them went
// through the cipher: bytes copied as they are say nothing about the key.
class TypeCheck {
 public:
  TypeCheck(const std::wstring& output, std::uint64_t fileSize)
      : signature_(SignatureForExtension(LoweredExtension(output))) {
    if (signature_ != nullptr && fileSize >= signature_->Length()) {
      input_.resize(signature_->Length());
      output_.resize(signature_->Length());
    }
  }

  // Call with each chunk as read, before it is decrypted.
  void SeeInput(const std::uint8_t* data, std::uint64_t length, bool decrypted) {
    taking_ = static_cast<std::size_t>(std::min<std::uint64_t>(length, input_.size() - seen_));
    std::copy(data, data + taking_, input_.begin() + static_cast<std::ptrdiff_t>(seen_));
    throughCipher_ = throughCipher_ || (decrypted && taking_ > 0);
  }

  // Call with the same chunk as it will be written; the verdict comes once,
  // with the chunk that completes the signature, and is Fits otherwise.
  TypeVerdict SeeOutput(const std::uint8_t* data) {
    if (taking_ == 0) return TypeVerdict::Fits;
    std::copy(data, data + taking_, output_.begin() + static_cast<std::ptrdiff_t>(seen_));
    seen_ += taking_;
    taking_ = 0;
    if (seen_ < output_.size() || !throughCipher_) return TypeVerdict::Fits;
    if (CarriesSignature(*signature_, output_.data(), output_.size())) return TypeVerdict::Fits;
    return CarriesSignature(*signature_, input_.data(), input_.size()) ? TypeVerdict::NotEncrypted
                                                                       : TypeVerdict::WrongKey;
  }

 private:
  const FileSignature* signature_;
  std::vector<std::uint8_t> input_;  // empty when there is nothing to judge
  std::vector<std::uint8_t> output_;
  std::size_t seen_ = 0;
  std::size_t taking_ = 0;
  bool throughCipher_ = false;
};

std::wstring VerdictText(TypeVerdict verdict) {
  return verdict == TypeVerdict::NotEncrypted ? L"file is not encrypted"
                                              : L"decrypted content does not match its type, wrong key?";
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
    LogLine(Severity::Info, L"Not cleaned [" + Printable(path) + L"], unknown error ERR2");
    return kCleanNotDone;
  }
  RawFile input(kNoSizeLimit, OpenRequest{path.c_str(), ReadOnly});
  if (input.GetError() != streams::None) {
    LogLine(Severity::Error, L"Not cleaned [" + Printable(path) + L"], can't open file");
    return kCleanNotDone;
  }
  // Forced runs hand every file over; one without the key's extension must
  // not get an output name cut out of its own name.
  const std::wstring output = OutputNameFor(path, key->name);
  if (output.empty()) {
    LogLine(Severity::Info,
            L"Not cleaned [" + Printable(path) + L"], file name does not end with ." + Printable(key->name));
    return kCleanNotDone;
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
    LogLine(Severity::Info, L"Not cleaned [" + Printable(path) + L"], user doesn't allow modification of file [" +
                                Printable(output) + L"]");
    return kCleanNotDone;
  }
  const auto outputAttributes = platform::GetPathAttributes(output);
  StagedOutput staged(output);
  if ((outputAttributes && outputAttributes->isDirectory) || !staged.Create(input)) {
    LogLine(Severity::Error,
            L"Not cleaned [" + Printable(path) + L"], can't create file [" + Printable(output) + L"]");
    return kCleanNotDone;
  }
  DeriveVariant(*key, VariantSeed(path));

  // A forced run cleans whatever it is handed: the check only warns there.
  const bool forced = (GetRunOptions().flags & ForcedMode) != 0;
  TypeCheck typeCheck(output, size);
  for (ChunkPlan plan(size, key->headerLength, key->regionLength, key->mode, key->blockSize, kWorkBufferSize);
       !plan.Done();) {
    progress.SetPercent(static_cast<int>(plan.Position() * 100 / size));
    const Chunk chunk = plan.Next();
    const auto n = static_cast<std::uint32_t>(chunk.length);
    if (input.Read(workBuffer.get(), n) != static_cast<std::int32_t>(n)) {
      LogLine(Severity::Error, L"Can't read file [" + Printable(path) + L"]");
      return NotCleaned(path);
    }
    typeCheck.SeeInput(workBuffer.get(), n, chunk.decrypted);
    if (chunk.decrypted && !DecryptBuffer(workBuffer.get(), n, *key)) return NotCleaned(path);
    // Decided before anything replaces the output: a refusal drops the staged file.
    if (const TypeVerdict verdict = typeCheck.SeeOutput(workBuffer.get()); verdict != TypeVerdict::Fits) {
      const std::wstring text = L"Not cleaned [" + Printable(path) + L"], " + VerdictText(verdict);
      LogLine(forced ? Severity::Warning : Severity::Info, text);
      if (!forced) return kCleanNotDone;
    }
    if (staged.File().Write(workBuffer.get(), n) != static_cast<std::int32_t>(n)) {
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

#include <algorithm>
#include <vector>

#include "cleaner/decrypt_pass.h"
#include "cleaner/dry_run.h"
#include "cleaner/file_record.h"
#include "cleaner/name_rules.h"
#include "cleaner/not_cleaned.h"
#include "cleaner/overwrite_allowed.h"
#include "cleaner/run_summary.h"
#include "cleaner/vaultmoth_q_cleaner.h"
#include "cli/run_options.h"
#include "console/console_handler.h"
#include "console/progress_line.h"
#include "crypto/key_variant.h"
#include "keychoice/key_detection.h"
#include "keychoice/key_trial.h"
#include "keychoice/tea_variant_search.h"
#include "log/message.h"
#include "log/printable.h"
#include "platform/file_access.h"
#include "platform/folder_files.h"
#include "staging/run_created_files.h"
#include "staging/space_needed.h"
#include "staging/space_shortages.h"
#include "staging/staged_output.h"
#include "targets/path_helpers.h"
#include "typecheck/type_check.h"

namespace {

int ReportProbableKeys(VaultmothQCleaner& cleaner, RawFile& input, const std::wstring& path, ProgressLine& progress) {
  ProbableKeys found;
  if (!DetectProbableKeys(cleaner, input, path, found)) return kCleanNotDone;
  FileRecord& record = ThisFileRecord();
  if (found.keys.empty()) {
    // No stored key starred, and none for its extension.
    ++cleaner.filesWithoutKey;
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

// The bytes of a file of `size` that the key's region covers.
std::uint64_t RegionBytes(const KeyRecord& key, std::uint64_t size) {
  const std::uint64_t end = std::min<std::uint64_t>(size, std::uint64_t{key.headerLength} + key.regionLength);
  return end - std::min<std::uint64_t>(end, key.headerLength);
}

// An output an earlier run put in place before it was cut short: it holds
// exactly what the input decrypts to, and (unless the run is forced) the
// type check holds no evidence against the key.
bool RestoredAlready(const FileToRestore& restore, const FileInFolder& file, const std::wstring& outputName) {
  RawFile existing(kNoSizeLimit, OpenRequest{outputName.c_str(), ReadOnly, file.folder.get()});
  if (existing.GetError() != streams::None) return false;
  // Another user may have planted the right bytes under the name to keep a
  // hold on the restored file: only a file as the run would have left it counts.
  if (!platform::GrantsNoMoreThan(existing.NativeHandle(), existing.Facts(), restore.input.NativeHandle(),
                                  restore.input.Facts()) ||
      !HoldsDecryptedContent(restore, existing)) {
    return false;
  }
  if (restore.forced) return true;
  std::vector<std::uint8_t> start(static_cast<std::size_t>(
      TrialLength(restore.key, restore.input.GetSize(), kTypeSampleLength)));
  const auto length = static_cast<std::uint32_t>(start.size());
  if (restore.input.PeekAt(start.data(), length, 0) != static_cast<std::int32_t>(length)) return false;
  const TypeVerdict verdict = Trial(restore.key, start, restore.output);
  return Passes(verdict) || verdict == TypeVerdict::NoEvidence;
}

// A file of another user's that lives elsewhere too (it has other names, or
// a symbolic link the user named leads to it), met by root in a folder that
// user does not own: restoring it would bring a copy of a file from
// elsewhere, perhaps one the folder's owner may not read, into the folder.
// Empty when it may be cleaned, else the reason.
std::wstring LivesElsewhere(const FileInFolder& file, const RawFile& input) {
  const platform::FileFacts& facts = input.Facts();
  if (platform::RunningUserId() != 0 || (facts.links <= 1 && !file.followLink)) return {};
  const auto folderOwner = platform::GetOwnerIn(*file.folder, L".");
  if (!folderOwner || *folderOwner == facts.owner) return {};
  if (facts.links > 1) return L"has " + std::to_wstring(facts.links - 1) + L" other names";
  return L"is a symbolic link to a file of another user";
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
  if (const std::wstring elsewhere = LivesElsewhere(file, input); !elsewhere.empty()) {
    return NotCleaned(progress, path, Severity::Info, elsewhere);
  }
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
    const std::wstring extension = L"." + Printable(key->name);
    return NotCleaned(progress, path, Severity::Info,
                      LoweredExtension(file.name) == key->name
                          ? L"no name is left for the output once " + extension + L" is taken off"
                          : L"file name does not end with " + extension);
  }
  const std::uint64_t size = input.GetSize();
  if (size > 0 && key->headerLength > kWorkBufferSize) {
    LogLine(Severity::Error, L"Internal error ERR1");
    return NotCleaned(progress, path, Severity::Info, {}, L"the key's header is longer than the work buffer (ERR1)");
  }
  DeriveVariant(*key, VariantSeed(path));
  SearchTeaVariant(*key, path, input, output);
  const FileToRestore restore{path,         output, input, *key, workBuffer.get(), kWorkBufferSize,
                              (GetRunOptions().flags & ForcedMode) != 0, confirmedKeys, mayDefer};

  // A dry run decides as the real run does and stops before anything is
  // asked or written.
  const bool dryRun = (GetRunOptions().flags & NoCleaningMode) != 0;
  const auto outputAttributes = platform::GetAttributesIn(*file.folder, outputName);
  if (outputAttributes && outputAttributes->isRegular && RestoredAlready(restore, file, outputName)) {
    if (dryRun) return WouldMoveAsideOnly(path);
    staged = std::make_unique<StagedOutput>(file.folder, outputName);
    stagedSize = size;
    return kCleanInPlace;
  }
  const std::uint64_t region = RegionBytes(*key, size);
  if (dryRun) {
    // A clone would take less: the whole output is counted.
    return DecideWithoutCleaning(restore, file, outputAttributes, SpaceNeeded(input.Facts(), region, false),
                                 spaceNeeds, progress);
  }
  if (!OverwriteAllowed(output, outputAttributes)) {
    return NotCleaned(progress, path, Severity::Info,
                      L"user doesn't allow modification of file [" + Printable(output) + L"]");
  }
  if (outputAttributes && outputAttributes->isDirectory) {
    return NotCleaned(progress, path, Severity::Error, L"can't create file [" + Printable(output) + L"]");
  }
  static const NameClaims kNoClaims;
  auto written = std::make_unique<StagedOutput>(file.folder, outputName);
  // Only what the question was about may be replaced, nothing that comes later.
  if (outputAttributes) written->AllowReplacing();
  if (!written->Create(input, claimedNames != nullptr ? *claimedNames : kNoClaims)) {
    return NotCleaned(progress, path, Severity::Error, L"can't create file [" + Printable(output) + L"]");
  }
  if (written->SetIdDropped()) {
    LogLine(Severity::Warning, L"set-id bits of [" + Printable(output) + L"] not restored");
    ThisFileRecord().setIdDropped = true;
  }
  // Where the file system shares blocks, only the decrypted bytes take new
  // space. A region that covers much of the file is better written afresh:
  // rewriting shared blocks costs more than writing new ones.
  const bool cloned = region <= size / 2 && written->File().CloneFrom(input);
  const std::uint64_t needed = SpaceNeeded(input.Facts(), region, cloned);
  if (const SpaceShortages::Verdict space = spaceShortages.Check(*file.folder, DirectoryOf(path), needed);
      !space.refusal.empty()) {
    if (space.first) return NotCleaned(progress, path, Severity::Error, space.refusal);
    // Told once for the file system, at the end of the run.
    LogLine(Severity::Error, L"Not cleaned [" + Printable(path) + L"], " + space.refusal);
    ThisFileRecord().reason = space.refusal;
    return kCleanNotDone;
  }
  if (input.Seek(0, streams::Begin) != 0) return NotCleaned(progress, path, Severity::Info, {}, L"can't read file");
  const int result = WriteDecrypted(restore, *written, cloned, progress);
  if (result != kCleanStaged) return result;
  // The run makes it durable, puts it in place and moves the input aside
  // together with others (see the driver's commit batch).
  staged = std::move(written);
  stagedSize = size;
  return kCleanStaged;
}

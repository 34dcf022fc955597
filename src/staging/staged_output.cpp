#include "staging/staged_output.h"

#include <system_error>

#include "platform/durable_file.h"
#include "platform/file_access.h"
#include "platform/folder_files.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/temporary_mark.h"
#include "platform/text.h"

namespace {
// Room for "." and ".vaultmoth-<pid>-<n>.partial" within a name of at most
// 255 bytes.
constexpr std::size_t kLongestNamePart = 255 - 40;
constexpr std::wstring_view kProgramWord = L".vaultmoth-";
constexpr std::wstring_view kSuffix = L".partial";

// ".<name>.vaultmoth-<pid>-<n>.partial" beside the target: hidden, never the
// name of anything the cleaner treats, and unlike names users give their own
// files. A name too long to carry that gives way to a fixed one, so that the
// longest names can still be cleaned.
std::wstring TemporaryName(const std::wstring& target, int attempt) {
  std::wstring name = target;
  if (platform::ToNative(name).size() > kLongestNamePart) name = L"vaultmoth-output";
  return L"." + name + std::wstring(kProgramWord) + std::to_wstring(platform::ProcessId()) + L"-" +
         std::to_wstring(attempt) + std::wstring(kSuffix);
}

bool AllDigits(std::wstring_view text) {
  return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring_view::npos;
}
}  // namespace

StagedOutput::~StagedOutput() {
  if (!temporary_.empty()) {
    flush_.reset();
    file_.reset();
    if (!placed_) platform::RemoveIn(*folder_, temporary_);
    platform::ForgetPendingFile(*folder_, temporary_);
  }
}

bool StagedOutput::Create(const RawFile& modelFile, const NameClaims& claimed) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = TemporaryName(target_, attempt);
    if (claimed.Claimed(folder_->Id(), name)) continue;
    // Registered before it exists: an interrupt between the two must not
    // leave it behind. Removing a name that was never created does nothing.
    platform::RememberPendingFile(*folder_, name);
    // Private until it has the input's access, and that before a byte of
    // the input's content is in it.
    auto file = std::make_unique<RawFile>(kNoSizeLimit, OpenRequest{name.c_str(), CreatePrivate, folder_.get()});
    if (file->GetError() != streams::None) {
      const bool taken = platform::LastErrorWasNameTaken();
      platform::ForgetPendingFile(*folder_, name);
      if (taken) continue;
      return false;
    }
    temporary_ = name;
    file_ = std::move(file);
    model_ = modelFile.Facts();
    const platform::AccessCopy access = platform::CopyAccess(modelFile.NativeHandle(), model_, file_->NativeHandle());
    setIdDropped_ = access.setIdDropped;
    // After the access copy, which also brings the input's attributes: a mark
    // among them must give way to this run's.
    return access.done && platform::MarkAsThisRunsTemporary(file_->NativeHandle());
  }
  return false;
}

void StagedOutput::KeepDiskBusy() {
  // A small output is made durable with its batch.
  constexpr std::uint64_t kLargeOutput = 8ull << 20;
  const std::uint64_t written = file_->GetPosition();
  if (!flush_ && written < kLargeOutput) return;
  try {
    if (!flush_) flush_ = std::make_unique<BackgroundFlush>(file_->NativeHandle());
  } catch (const std::system_error&) {
    return;  // no thread to be had: the batch's sync does all of it
  }
  flush_->Written(written);
}

bool StagedOutput::Close() {
  const bool flushed = !flush_ || flush_->Finish();
  flush_.reset();
  if (!flushed || !file_ || file_->GetError() != streams::None) return false;
  // A restored file that kept it would pass on to the next copy of it.
  if (!platform::RemoveTemporaryMark(file_->NativeHandle()) ||
      !platform::SealAccess(file_->NativeHandle(), model_)) {
    return false;
  }
  file_.reset();
  return true;
}

platform::NewName StagedOutput::MoveIntoPlace() {
  // The name stays known to the interrupt until the object goes: nothing has
  // it now, so removing it would remove nothing.
  // Without a Yes, a file that appeared under the name after the run looked
  // (another user's, perhaps) is never replaced.
  const platform::NewName renamed =
      !mayReplace_ ? platform::RenameInToNewName(*folder_, temporary_, target_)
      : platform::RenameIn(*folder_, temporary_, target_) ? platform::NewName::Done
                                                           : platform::NewName::Failed;
  placed_ = renamed == platform::NewName::Done;
  return renamed;
}

bool IsTemporaryName(std::wstring_view name, std::uint32_t& processId) {
  if (name.size() < 2 || name[0] != L'.' || !name.ends_with(kSuffix)) return false;
  name.remove_suffix(kSuffix.size());
  // ".<name>.vaultmoth-<pid>-<n>", the name not empty.
  const std::size_t word = name.rfind(kProgramWord);
  if (word == std::wstring_view::npos || word < 2) return false;
  const std::wstring_view numbers = name.substr(word + kProgramWord.size());
  const std::size_t dash = numbers.find(L'-');
  if (dash == std::wstring_view::npos || dash > 10) return false;
  const std::wstring_view pid = numbers.substr(0, dash);
  if (!AllDigits(pid) || !AllDigits(numbers.substr(dash + 1))) return false;
  const unsigned long long id = std::stoull(std::wstring(pid));
  if (id > 0xFFFFFFFFull) return false;
  processId = static_cast<std::uint32_t>(id);
  return true;
}

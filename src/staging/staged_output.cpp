#include "staging/staged_output.h"

#include <cwctype>
#include <system_error>

#include "platform/durable_file.h"
#include "platform/folder_files.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {
// Room for ".", ".<pid>-<n>.partial" within a name of at most 255 bytes.
constexpr std::size_t kLongestNamePart = 255 - 32;
constexpr const wchar_t* kSuffix = L".partial";

// ".<name>.<pid>-<n>.partial" beside the target: hidden, and never the name
// of anything the cleaner treats. A name too long to carry that gives way to a
// fixed one, so that the longest names can still be cleaned.
std::wstring TemporaryName(const std::wstring& target, int attempt) {
  std::wstring name = target;
  if (platform::ToNative(name).size() > kLongestNamePart) name = L"vaultmoth-output";
  return L"." + name + L"." + std::to_wstring(platform::ProcessId()) + L"-" + std::to_wstring(attempt) + kSuffix;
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
    auto file = std::make_unique<RawFile>(kNoSizeLimit, OpenRequest{name.c_str(), CreateNew, folder_.get()});
    if (file->GetError() != streams::None) {
      const bool taken = platform::LastErrorWasNameTaken();
      platform::ForgetPendingFile(*folder_, name);
      if (taken) continue;
      return false;
    }
    temporary_ = name;
    file_ = std::move(file);
    return platform::CopyModeAndOwner(modelFile.NativeHandle(), modelFile.Facts(), file_->NativeHandle());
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
  file_.reset();
  return true;
}

bool StagedOutput::MoveIntoPlace() {
  // The name stays known to the interrupt until the object goes: nothing has
  // it now, so removing it would remove nothing.
  placed_ = platform::RenameIn(*folder_, temporary_, target_);
  return placed_;
}

bool IsTemporaryName(std::wstring_view name, std::uint32_t& processId) {
  const std::size_t suffix = name.size() >= 8 ? name.size() - 8 : std::wstring_view::npos;
  if (name.size() < 2 || name[0] != L'.' || suffix == std::wstring_view::npos ||
      name.compare(suffix, 8, kSuffix) != 0) {
    return false;
  }
  // ".<name>.<pid>-<n>": the attempt, a dash, the process id, a dot.
  std::size_t at = suffix;
  const auto digitsBefore = [&](std::size_t end) {
    std::size_t start = end;
    while (start > 0 && std::iswdigit(name[start - 1])) --start;
    return start;
  };
  const std::size_t attemptStart = digitsBefore(at);
  if (attemptStart == at || attemptStart == 0 || name[attemptStart - 1] != L'-') return false;
  at = attemptStart - 1;
  const std::size_t pidStart = digitsBefore(at);
  if (pidStart == at || pidStart < 2 || name[pidStart - 1] != L'.' || at - pidStart > 10) return false;
  const unsigned long long pid = std::stoull(std::wstring(name.substr(pidStart, at - pidStart)));
  if (pid > 0xFFFFFFFFull) return false;
  processId = static_cast<std::uint32_t>(pid);
  return true;
}

#include "cleaner/staged_output.h"

#include <system_error>

#include "platform/durable_file.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/text.h"
#include "targets/path_helpers.h"

namespace {
// Room for ".", ".<pid>-<n>.partial" within a name of at most 255 bytes.
constexpr std::size_t kLongestNamePart = 255 - 32;

// ".<name>.<pid>-<n>.partial" beside the target: hidden, and never the name
// of anything the cleaner treats. A name too long to carry that gives way to a
// fixed one, so that the longest names can still be cleaned.
std::wstring TemporaryName(const std::wstring& target, int attempt) {
  std::wstring name(FileNameOf(target));
  const std::wstring directory = target.substr(0, target.size() - name.size());
  if (platform::ToNative(name).size() > kLongestNamePart) name = L"vaultmoth-output";
  return directory + L"." + name + L"." + std::to_wstring(platform::ProcessId()) + L"-" +
         std::to_wstring(attempt) + L".partial";
}
}  // namespace

StagedOutput::~StagedOutput() {
  if (!temporary_.empty()) {
    flush_.reset();
    file_.reset();
    platform::RemoveFile(temporary_);
    platform::ForgetPendingFile(temporary_);
  }
}

bool StagedOutput::Create(const RawFile& modelFile) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = TemporaryName(target_, attempt);
    auto file = std::make_unique<RawFile>(kNoSizeLimit, OpenRequest{name.c_str(), CreateNew});
    if (file->GetError() != streams::None) {
      if (platform::LastErrorWasNameTaken()) continue;
      return false;
    }
    temporary_ = name;
    file_ = std::move(file);
    // An interrupted run removes it too.
    platform::RememberPendingFile(temporary_);
    return platform::CopyModeAndOwner(modelFile.NativeHandle(), file_->NativeHandle());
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
  if (!platform::MoveFileReplace(temporary_, target_)) return false;
  platform::ForgetPendingFile(temporary_);
  temporary_.clear();
  return true;
}

#pragma once
// An output written under a temporary name in the target's directory and
// renamed over the target only once it is complete and on the disk. Until
// MoveIntoPlace succeeds the target keeps whatever it held; a staged output
// that is dropped removes its temporary file.
#include <memory>
#include <string>

#include "streams/raw_file.h"

class StagedOutput {
 public:
  explicit StagedOutput(std::wstring target) : target_(std::move(target)) {}
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Creates the temporary file (a new name, never an existing file or link)
  // with the permissions of `modelFile`.
  bool Create(const RawFile& modelFile);
  RawFile& File() { return *file_; }
  const std::wstring& Target() const { return target_; }
  // The temporary file, for a sync that serves many (platform::SyncFiles).
  const platform::FileHandle& Handle() const { return file_->NativeHandle(); }
  // Closes the temporary file; false when the system reports a failed write.
  bool Close();
  // REQUIRES: its content is on the disk and it is closed. Renames the
  // temporary file over the target; making the rename durable is the
  // caller's (one directory sync serves many).
  bool MoveIntoPlace();

 private:
  std::wstring target_;
  std::wstring temporary_;
  std::unique_ptr<RawFile> file_;
};

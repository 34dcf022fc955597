#pragma once
// An output written under a temporary name in the target's directory and
// renamed over the target only once it is complete and on the disk. Until
// MoveIntoPlace succeeds the target keeps whatever it held; a staged output
// that is dropped removes its temporary file.
#include <cstdint>
#include <memory>
#include <string>

#include "cleaner/background_flush.h"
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
  // Call after writing: once a large output has a few megabytes, they are
  // made durable in the background while the next ones are computed.
  void KeepDiskBusy();
  const std::wstring& Target() const { return target_; }
  // Closes the temporary file once it is written, so that a batch of many
  // holds no descriptors or buffers; false after a failed write or a failed
  // background flush.
  bool Close();
  // The temporary file, for a sync that serves many (platform::SyncFiles).
  const std::wstring& TemporaryPath() const { return temporary_; }
  // REQUIRES: its content is on the disk and it is closed. Renames the
  // temporary file over the target; making the rename durable is the
  // caller's (one directory sync serves many).
  bool MoveIntoPlace();

 private:
  std::wstring target_;
  std::wstring temporary_;
  std::unique_ptr<RawFile> file_;
  std::unique_ptr<BackgroundFlush> flush_;
};

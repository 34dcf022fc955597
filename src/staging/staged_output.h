#pragma once
// An output written under a temporary name in the target's folder and
// renamed over the target only once it is complete and on the disk. Until
// MoveIntoPlace succeeds the target keeps whatever it held; a staged output
// that is dropped removes its temporary file. Every step goes through the
// folder's handle.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/directory.h"
#include "platform/file.h"
#include "platform/folder_files.h"
#include "staging/background_flush.h"
#include "staging/name_claims.h"
#include "streams/raw_file.h"

class StagedOutput {
 public:
  StagedOutput(std::shared_ptr<const platform::Directory> folder, std::wstring target)
      : folder_(std::move(folder)), target_(std::move(target)) {}
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Creates the temporary file (a new name, never an existing file or link,
  // nor one of the `claimed` names) with the access of `modelFile`: its
  // owner, group, permissions and access list, never more. False when that
  // access could not be given (the temporary file is then dropped).
  bool Create(const RawFile& modelFile, const NameClaims& claimed);
  // After Create: the model's set-id bits were not given to the output.
  bool SetIdDropped() const { return setIdDropped_; }
  RawFile& File() { return *file_; }
  // Call after writing: once a large output has a few megabytes, they are
  // made durable in the background while the next ones are computed.
  void KeepDiskBusy();
  const platform::Directory& Folder() const { return *folder_; }
  // The target's name in the folder.
  const std::wstring& Target() const { return target_; }
  // Closes the temporary file once it is written, so that a batch of many
  // holds no descriptors or buffers; false after a failed write or a failed
  // background flush.
  bool Close();
  // The temporary file's name in the folder.
  const std::wstring& Temporary() const { return temporary_; }
  // The file under the target's name when the output was staged may be
  // replaced (the user said Yes to that). Otherwise nothing that appears
  // under the name meanwhile is ever replaced.
  void AllowReplacing() { mayReplace_ = true; }
  // REQUIRES: its content is on the disk and it is closed. Renames the
  // temporary file to the target; making the rename durable is the
  // caller's (one folder sync serves many). Safe on another thread than
  // the one that made and will drop the object. NameTaken: something took
  // the name that may not be replaced.
  platform::NewName MoveIntoPlace();

 private:
  std::shared_ptr<const platform::Directory> folder_;
  std::wstring target_;
  std::wstring temporary_;
  std::unique_ptr<RawFile> file_;
  std::unique_ptr<BackgroundFlush> flush_;
  bool placed_ = false;
  bool setIdDropped_ = false;
  bool mayReplace_ = false;
  platform::FileFacts model_;  // the input's, for the access the closed file keeps
};

// Whether `name` is one a staged output of some run gives its temporary file,
// and if so the process id in it.
bool IsTemporaryName(std::wstring_view name, std::uint32_t& processId);

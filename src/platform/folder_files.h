#pragma once
// Steps on one name inside an open folder. Each is resolved relative to the
// folder's handle, so a folder of the path that a user swaps for a link
// meanwhile changes nothing: the step still lands in the folder the walk
// verified. A symbolic link as the name itself is never followed (unless
// asked, for a link the user typed). Failures leave LastError() readable.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/durable_file.h"
#include "platform/file.h"

namespace platform {

// As OpenFile, for `name` inside `folder`.
FileHandle OpenFileIn(const Directory& folder, const std::wstring& name, std::uint32_t access, int disposition,
                      FinalLink finalLink = FinalLink::Refuse, FileFacts* facts = nullptr);

// What the name is, without following a link.
std::optional<PathAttributes> GetAttributesIn(const Directory& folder, const std::wstring& name);
std::optional<FileId> GetFileIdIn(const Directory& folder, const std::wstring& name);
// The owner of the name, without following a link; nullopt when it cannot be
// told (or the system has no owners by number).
std::optional<std::uint32_t> GetOwnerIn(const Directory& folder, const std::wstring& name);

// Renames `from` to `to`, both in `folder`, replacing a file (or a link
// itself) under `to`.
bool RenameIn(const Directory& folder, const std::wstring& from, const std::wstring& to);
// The same where nothing has the name `to`; NameTaken (and nothing done)
// where something has.
enum class NewName { Done, NameTaken, Failed };
NewName RenameInToNewName(const Directory& folder, const std::wstring& from, const std::wstring& to);
bool RemoveIn(const Directory& folder, const std::wstring& name);

// Flushes the folder's entry changes (renames, creations) to the disk.
bool SyncFolder(const Directory& folder);
// A name inside an open folder.
struct NameIn {
  const Directory* folder = nullptr;
  std::wstring name;
};
// Makes the written (and closed) files durable, with one sync of each file
// system they are on where the system can; per file, whether that worked.
std::vector<bool> SyncWrittenFiles(const std::vector<NameIn>& files);

// Bytes a file written into `folder` may still take on its file system; nullopt
// when the system cannot tell.
std::optional<std::uint64_t> FreeSpaceIn(const Directory& folder);

// The user the process runs as, for comparing with owners.
std::uint32_t RunningUserId();

}  // namespace platform

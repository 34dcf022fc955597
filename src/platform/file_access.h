#pragma once
// Who may do what with a file: the access a restored file takes from its
// encrypted input, which must never be wider than the input's.
#include "platform/file.h"

namespace platform {

// What CopyAccess did.
struct AccessCopy {
  // `to` grants exactly what `from` grants; false leaves `to` private to the
  // running user (or narrower), with LastError() telling why.
  bool done = false;
  // `from` had set-user-id or set-group-id bits, which `to` is not given: a
  // copy of a program must not run as its owner from wherever it was found.
  bool setIdDropped = false;
};
// Gives `to` (created private with nothing written yet) the access `from`
// grants, whose open learnt `fromFacts`: on POSIX its owner (when we run as
// the superuser; otherwise the running user keeps it), group, permission
// bits and access list, and its user.* extended attributes. An access list
// the folder passed on is removed; security.* attributes (file capabilities
// among them) are left off. No step leaves `to` open to anyone `from` keeps
// out; until SealAccess the owner may still read and write it. On Windows
// `to` takes `from`'s security descriptor.
AccessCopy CopyAccess(const FileHandle& from, const FileFacts& fromFacts, const FileHandle& to);

// Once `to` is written: takes back what CopyAccess left the owner for the
// writing (on POSIX the owner's read and write bits, which only the owner,
// who may set them anyway, gains meanwhile: a read-only input's owner could
// not otherwise mark the file or take the mark off).
bool SealAccess(const FileHandle& to, const FileFacts& fromFacts);

// Whether `file` (its facts as its open learnt them) could be the copy that
// CopyAccess makes of `model`: the same owner, a single name, and nobody
// granted anything on it that `model` keeps from them.
bool GrantsNoMoreThan(const FileHandle& file, const FileFacts& fileFacts, const FileHandle& model,
                      const FileFacts& modelFacts);

}  // namespace platform

#pragma once
// Files this run made or renamed (outputs, backups, the run log, the report).
// The walk passes over them, so that a forced run never treats its own results.
#include <string>
#include <string_view>

#include "platform/directory.h"
#include "platform/file.h"

// An output or backup, by its folder and name: known without asking the system.
void RememberCreatedFile(const platform::Directory& folder, const std::wstring& name);
// A file made outside the walk (the run log, the report), by identity;
// `name` is its last component.
void RememberCreatedFile(const platform::FileId& id, std::wstring_view name);
bool IsCreatedByThisRun(const platform::Directory& folder, std::wstring_view name);

#pragma once
// Files this run made or renamed (outputs, backups, the run log, the report).
// The walk passes over them, so that a forced run never treats its own results.
#include <string>
#include <string_view>

#include "platform/directory.h"
#include "platform/durable_file.h"

// `name` is the file's last component, which spares the walk a look-up of
// every file of another name.
void RememberCreatedFile(const platform::FileId& id, std::wstring_view name);
void RememberCreatedFile(const platform::Directory& folder, const std::wstring& name);
bool IsCreatedByThisRun(const platform::Directory& folder, const std::wstring& name);

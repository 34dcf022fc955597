#pragma once
// Files this run made or renamed (outputs, backups, the run log). The walk
// passes over them, so that a forced run never treats its own results.
#include <string>

void RememberCreatedFile(const std::wstring& path);
bool IsCreatedByThisRun(const std::wstring& path);

#pragma once
#include <optional>
#include <string>

#include "platform/file.h"

// Yes without asking when nothing (or a directory) has the name; otherwise
// the user's answer, or the silent/forced answer.
bool OverwriteAllowed(const std::wstring& name);
// The same, given what the caller's lstat of the name found.
bool OverwriteAllowed(const std::wstring& name, const std::optional<platform::PathAttributes>& existing);

#pragma once
#include <optional>
#include <string>

#include "platform/file.h"

// Yes without asking when nothing (or a directory) has the name; otherwise
// the user's answer, or the silent/forced answer. `existing` is what a look
// at the name (not following a link) found; `shown` names it for the user.
bool OverwriteAllowed(const std::wstring& shown, const std::optional<platform::PathAttributes>& existing);

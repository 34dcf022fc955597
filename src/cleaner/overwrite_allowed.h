#pragma once
#include <string>

// Yes without asking when nothing (or a directory) has the name; otherwise
// the user's answer, or the silent/forced answer.
bool OverwriteAllowed(const std::wstring& name);

#pragma once
#include <string>

// Whether `name` matches `pattern`, where "*" stands for any run of characters
// (also none, also a leading dot) and "?" for exactly one; every other
// character stands for itself, case included.
bool MatchesWildcard(const std::wstring& pattern, const std::wstring& name);

// Whether `text` holds "*" or "?".
bool HasWildcard(const std::wstring& text);

#pragma once
// Checks the shape of generated names and stamps without a regex engine.
#include <string>

// True when `text` has the shape of `pattern`: '#' stands for one decimal
// digit, '+' for one or more, every other character for itself.
bool HasShape(const std::string& text, const std::string& pattern);

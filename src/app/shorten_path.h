#pragma once
#include <cstdint>
#include <string>

// The display form of a path for a line of `width` characters: the leading
// directories that fit, ".../" for the rest, then the name, cut in its middle
// with "..." when it alone is too long.
std::wstring ShortenPath(const std::wstring& path, std::uint32_t width);

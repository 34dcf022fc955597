#pragma once
// The one place that knows which character separates path components.
namespace platform {
#ifdef _WIN32
inline constexpr wchar_t kPathSeparator = L'\\';
#else
inline constexpr wchar_t kPathSeparator = L'/';
#endif
}  // namespace platform

#pragma once
// The message convention: how one event is composed for the console and for
// the run log. Severity shows as a colour on the console and as a word in the log.
#include <cstdint>
#include <string>

#include "log/logger.h"

enum class Severity { Plain, Info, Warning, Error };

namespace color {
inline constexpr std::uint16_t kNormal = 7;
inline constexpr std::uint16_t kSuccess = 10;
inline constexpr std::uint16_t kInfo = 11;
inline constexpr std::uint16_t kError = 12;
inline constexpr std::uint16_t kWarning = 14;
inline constexpr std::uint16_t kEmphasis = 15;
}  // namespace color

// "[" timestamp "] - " severity word, body, "\r\n". A warning that only
// announces a setting the user chose is not `counted` among the problems.
void WriteLogLine(ILogger& log, Severity severity, const std::wstring& body, bool counted = true);
// The same into the run log.
void LogLine(Severity severity, const std::wstring& body);

// How many WARNING and ERROR lines about problems the run log got so far.
struct SeverityCounts {
  std::uint64_t warnings = 0;
  std::uint64_t errors = 0;
};
const SeverityCounts& RunLogSeverityCounts();

// Colour (none for Plain), text, colour 7, "\r\n".
void WriteConsoleLine(ILogger& console, std::uint16_t colour, const std::wstring& text);

// The colour that stands for a severity on the console (0 for Plain).
std::uint16_t SeverityColor(Severity severity);

#pragma once
// Output blocks that go to the console and to the run log alike.
#include <cstdint>
#include <string>

#include "log/message.h"

// Console: "" and "\r\n"; log: a framed empty line.
void ReportBlankLine();
// Console: width - 1 hyphens (79 when the width is unknown); log: 80 hyphens.
void ReportRule();
// Console: the severity's colour, text, colour 7, "\r\n"; log: the severity word and text.
void Report(Severity severity, const std::wstring& text);
// Console in `consoleColour` (0: plain); log with `logSeverity`.
void Report(std::uint16_t consoleColour, Severity logSeverity, const std::wstring& text);
// As Report(Severity::Warning, text), for a setting the user chose ("/s",
// "/f"): told as a warning, not counted among the run's problems.
void ReportSettingWarning(const std::wstring& text);

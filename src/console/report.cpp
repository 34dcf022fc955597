#include "console/report.h"

#include "console/console_handler.h"
#include "log/log_file.h"
#include "log/loggable_items.h"

void ReportBlankLine() { Report(0, Severity::Plain, L""); }

void ReportRule() {
  // With no known width (redirected output) a negative length must never be
  // asked for; 80 columns is the common terminal.
  const int width = console.width > 0 ? console.width : 80;
  console << LogHorizontalLine(width - 1) << L"\r\n";
  runLog << (L"[" + logTime.ToString() + L"] - " + LogHorizontalLine(80).ToString() + L"\r\n");
}

void Report(Severity severity, const std::wstring& text) { Report(SeverityColor(severity), severity, text); }

void Report(std::uint16_t consoleColour, Severity logSeverity, const std::wstring& text) {
  WriteConsoleLine(console, consoleColour, text);
  WriteLogLine(runLog, logSeverity, text);
}

void ReportSettingWarning(const std::wstring& text) {
  WriteConsoleLine(console, SeverityColor(Severity::Warning), text);
  WriteLogLine(runLog, Severity::Warning, text, false);
}

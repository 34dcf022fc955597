/*
 * Composes one event as a log line and as a console line. WriteLogLine prefixes the timestamp and
 * the severity word and counts the warnings and errors sent to the run log. WriteConsoleLine
 * brackets the text with colour changes. The counts live in a function-local static that
 * RunLogSeverityCounts exposes read-only.
 */
#include "log/message.h"

#include "log/log_file.h"
#include "log/loggable_items.h"

namespace {
const wchar_t* SeverityWord(Severity severity) {
  switch (severity) {
    case Severity::Info: return L"INFO: ";
    case Severity::Warning: return L"WARNING: ";
    case Severity::Error: return L"ERROR: ";
    case Severity::Plain: break;
  }
  return L"";
}

SeverityCounts& Counts() {
  static SeverityCounts counts;
  return counts;
}
}  // namespace

const SeverityCounts& RunLogSeverityCounts() { return Counts(); }

void WriteLogLine(ILogger& log, Severity severity, const std::wstring& body, bool counted) {
  // Only the run log is counted, recognised by its address, so a line written to any other logger
  // leaves the counts unchanged.
  if (&log == &runLog && counted) {
    if (severity == Severity::Warning) ++Counts().warnings;
    if (severity == Severity::Error) ++Counts().errors;
  }
  // One write per line: a line is never split between calls that another
  // process reading the log could see half of, and small files log many lines.
  log << (L"[" + logTime.ToString() + L"] - " + SeverityWord(severity) + body + L"\r\n");
}

void LogLine(Severity severity, const std::wstring& body) { WriteLogLine(runLog, severity, body); }

void WriteConsoleLine(ILogger& console, std::uint16_t colour, const std::wstring& text) {
  if (colour != 0) console << ConsoleColor(colour);
  console << text;
  // The colour goes back to normal before the line end, so the next line starts uncoloured.
  if (colour != 0) console << ConsoleColor(color::kNormal);
  console << L"\r\n";
}

std::uint16_t SeverityColor(Severity severity) {
  switch (severity) {
    case Severity::Info: return color::kInfo;
    case Severity::Warning: return color::kWarning;
    case Severity::Error: return color::kError;
    case Severity::Plain: break;
  }
  return 0;
}

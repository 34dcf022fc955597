#pragma once
// The console logger. (Interim: only the plain-text form used when standard
// output is not a terminal; the screen-drawing handler replaces it.)
#include <cstdint>
#include <string>

#include "log/logger.h"

enum class PromptKind : int { PressAnyKey = 0, YesNo = 1 };
enum class PromptStyle : int { Info = 0, Success = 1, Warning = 2, Error = 3 };

class ConsoleHandler : public ILogger {
 public:
  using ILogger::operator<<;

  bool Open(const std::wstring& path) override;
  bool Write(const std::wstring& text) override;
  ILogger& operator<<(const ILoggable& item) override;

  // True means Yes. Forced runs answer Yes and silent runs No, without showing anything.
  bool ShowPrompt(const std::wstring& title, const std::wstring& message, PromptKind kind, PromptStyle style);

  bool outputRedirected = true;
  bool silent = false;
  bool forced = false;
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::uint16_t attribute = 7;
};

extern ConsoleHandler console;

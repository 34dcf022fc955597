#include "console/console_handler.h"

#include <cstdio>

#include "platform/text.h"

ConsoleHandler console;

bool ConsoleHandler::Open(const std::wstring&) { return true; }

bool ConsoleHandler::Write(const std::wstring& text) {
  const std::string bytes = platform::ToNative(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
  return true;
}

ILogger& ConsoleHandler::operator<<(const ILoggable& item) {
  if (item.GetColor() != 0) attribute = item.GetColor();
  const std::wstring text = item.ToString();
  if (!text.empty() && !Write(text)) throw LoggerException();
  return *this;
}

bool ConsoleHandler::ShowPrompt(const std::wstring& title, const std::wstring& message, PromptKind, PromptStyle) {
  if (forced) return true;
  if (silent) return false;
  Write(title + L"\r\n");
  Write(message + L" [YES]\r\n");
  return true;
}

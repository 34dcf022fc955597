/*
 * Each of these overloads turns its argument into a wide string and writes it, throwing
 * LoggerException on failure.
 */
#include "log/logger.h"

ILogger& ILogger::operator<<(const std::wstring& text) {
  if (!Write(text)) throw LoggerException();
  return *this;
}

ILogger& ILogger::operator<<(const wchar_t* text) { return *this << std::wstring(text); }

ILogger& ILogger::operator<<(const int& value) { return *this << std::to_wstring(value); }

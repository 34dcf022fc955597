#pragma once
// The streaming interface every report goes through. A message is a chain of
// texts and loggable items streamed into one logger, left to right.
#include <cstdint>
#include <string>

// Something that knows its own text and, for colour changes, a console
// attribute (0: no change). Items are values, never deleted through this.
class ILoggable {
 public:
  virtual std::wstring ToString() const = 0;
  virtual std::uint16_t GetColor() const = 0;

 protected:
  ~ILoggable() = default;
};

// Thrown when a logger write fails. Carries nothing: its type is the message.
class LoggerException {};

class ILogger {
 public:
  virtual bool Open(const std::wstring& path) = 0;
  // Writes the text unchanged; false on failure.
  virtual bool Write(const std::wstring& text) = 0;
  // Writes one item; raises LoggerException when the write fails.
  virtual ILogger& operator<<(const ILoggable& item) = 0;

  // Each of these calls Write, even for an empty text, and raises
  // LoggerException when it returns false.
  ILogger& operator<<(const std::wstring& text);
  ILogger& operator<<(const wchar_t* text);
  ILogger& operator<<(const int& value);

 protected:
  ~ILogger() = default;
};

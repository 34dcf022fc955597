#pragma once
#include <cstdint>
#include <string>

#include "log/logger.h"

// Changes the console colour; writes nothing anywhere.
class ConsoleColor : public ILoggable {
 public:
  explicit ConsoleColor(std::uint16_t attribute) : attribute_(attribute) {}
  std::wstring ToString() const override { return {}; }
  std::uint16_t GetColor() const override { return attribute_; }

 private:
  std::uint16_t attribute_;
};

// The local time at the moment the item is written: "2014.03.02 09:05:03.007".
class LogDateTime : public ILoggable {
 public:
  std::wstring ToString() const override;
  std::uint16_t GetColor() const override { return 0; }
};

// Upper-case hexadecimal, zero-padded to at least `digits` digits (0..63).
class LogHex : public ILoggable {
 public:
  LogHex(std::uint64_t value, int digits);
  std::wstring ToString() const override { return text_; }
  std::uint16_t GetColor() const override { return 0; }

 private:
  wchar_t text_[64];
};

class LogBoolean : public ILoggable {
 public:
  explicit LogBoolean(bool value) : value_(value) {}
  std::wstring ToString() const override { return value_ ? L"True" : L"False"; }
  std::uint16_t GetColor() const override { return 0; }

 private:
  bool value_;
};

// A rule of `length` hyphens; a negative length gives an empty rule.
class LogHorizontalLine : public ILoggable {
 public:
  explicit LogHorizontalLine(int length) : line_(length > 0 ? static_cast<std::size_t>(length) : 0, L'-') {}
  std::wstring ToString() const override { return line_; }
  std::uint16_t GetColor() const override { return 0; }

 private:
  std::wstring line_;
};

// The timestamp item of every run-log line.
extern const LogDateTime logTime;

#pragma once
// A logger that appends UTF-16LE text (after a byte-order mark) to a file.
// Every successful Write has reached the operating system when it returns.
#include <memory>
#include <string>

#include "log/logger.h"
#include "streams/raw_file.h"

class LogFile : public ILogger {
 public:
  using ILogger::operator<<;

  // Creates (or empties) the file at `path` and writes FF FE. A symbolic link
  // under the name is never followed: the open fails instead.
  bool Open(const std::wstring& path) override;
  // False when the log is not open or the system took fewer bytes.
  bool Write(const std::wstring& text) override;
  ILogger& operator<<(const ILoggable& item) override;

  bool IsOpen() const { return isOpen_; }
  // The path it was opened with.
  const std::wstring& Path() const { return path_; }
  // The open file as the system names it; platform::kNoFile when closed.
  platform::NativeFile NativeHandle() const { return isOpen_ ? file_->NativeHandle().Native() : platform::kNoFile; }

 private:
  bool isOpen_ = false;
  std::wstring path_;
  std::unique_ptr<RawFile> file_;
};

// The run log, closed until the entry point opens it.
extern LogFile runLog;

// The UTF-16LE bytes of a wide string. Code points above U+FFFF become
// surrogate pairs; a unit that stands for an undecodable byte of a name is
// written as the visible text "\xNN".
std::string EncodeUtf16Le(const std::wstring& text);

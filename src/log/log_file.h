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

  // Creates the file at `path` and writes FF FE. The name must be free: a
  // file, link or folder anybody planted under it fails the open (and
  // platform::LastErrorWasNameTaken() tells so), so nothing is ever written
  // into a file another user can read or has linked elsewhere.
  bool Open(const std::wstring& path) override;
  // False when the log is not open or the system took fewer bytes.
  bool Write(const std::wstring& text) override;
  ILogger& operator<<(const ILoggable& item) override;

  bool IsOpen() const { return isOpen_; }
  const RawFile* File() const { return isOpen_ ? file_.get() : nullptr; }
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
// written as the visible text "\xNN", a direction control as "\uNNNN".
std::string EncodeUtf16Le(const std::wstring& text);

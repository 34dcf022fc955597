#pragma once
// The stream facets. A stream records its first error and refuses all later
// work; every failure is a return value, nothing here prints or throws.
#include <cstdint>

// Records and reports one error code; the first recorded code wins.
class IErrorProne {
 public:
  virtual std::int32_t GetError() = 0;
  // Records `code` unless an error is recorded already; returns the recorded code.
  virtual std::int32_t SetError(std::int32_t code) = 0;
  virtual std::int32_t Probe() = 0;
  virtual const char* Describe() = 0;
  virtual bool SetSize(std::uint64_t newSize) = 0;

 protected:
  ~IErrorProne() = default;
};

namespace streams {

enum SeekOrigin : std::int32_t { Begin = 0, Current = 1, End = 2 };

enum StreamError : std::int32_t {
  None = 0,
  SetupFailed = 1,
  ReadFailed = 2,
  WriteFailed = 3,
  BadOrigin = 4,
  OpenFailed = 7,
};

inline constexpr std::uint64_t kSeekFailed = ~std::uint64_t{0};

class ISeekable {
 public:
  // The new position, or kSeekFailed.
  virtual std::uint64_t Seek(std::int64_t offset, std::int32_t origin) = 0;
  virtual std::uint64_t GetSize() = 0;
  virtual std::uint64_t GetPosition() = 0;

 protected:
  ~ISeekable() = default;
};

class OutputStream;

class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual std::int32_t ReadAt(void* buffer, std::uint32_t count, std::uint64_t offset) = 0;
  // Bytes read (fewer at the end of the file), or -1.
  virtual std::int32_t Read(void* buffer, std::uint32_t count) = 0;
  // Reads at `offset` and puts the position back.
  virtual std::int32_t PeekAt(void* buffer, std::uint32_t count, std::uint64_t offset) = 0;
  virtual bool CopyTo(OutputStream& target, std::uint64_t count) = 0;

  ISeekable* seekable = nullptr;
  IErrorProne* errorProne = nullptr;
};

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual std::int32_t WriteAt(const void* buffer, std::uint32_t count, std::uint64_t offset) = 0;
  // `count`, or -1.
  virtual std::int32_t Write(const void* buffer, std::uint32_t count) = 0;
  virtual std::int32_t PokeAt(const void* buffer, std::uint32_t count, std::uint64_t offset) = 0;

  ISeekable* seekable = nullptr;
  IErrorProne* errorProne = nullptr;
};

class IStream : public IErrorProne, public ISeekable, public InputStream, public OutputStream {};

class CStream : public IStream {
 public:
  std::int32_t GetError() override { return error_; }
  std::int32_t SetError(std::int32_t code) override {
    if (error_ == None) error_ = code;
    return error_;
  }
  std::int32_t Probe() override { return 1; }
  const char* Describe() override { return ""; }

 private:
  std::int32_t error_ = None;
};

class CFileStream : public CStream {};

}  // namespace streams

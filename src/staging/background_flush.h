#pragma once
// Makes a large output durable while it is still being written, from a thread
// of its own: the disk works while later bytes are computed, and the sync that
// commits the output finds almost nothing left to do.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/file.h"

class BackgroundFlush {
 public:
  // Throws std::system_error when no thread can be had.
  explicit BackgroundFlush(const platform::FileHandle& file);
  // Waits for a flush in progress; the file must stay open until then.
  ~BackgroundFlush();
  BackgroundFlush(const BackgroundFlush&) = delete;
  BackgroundFlush& operator=(const BackgroundFlush&) = delete;

  // `total` bytes are written now.
  void Written(std::uint64_t total);
  // Once the whole file is written: stops the thread and flushes the rest
  // here. False when any flush failed, so that an error the disk reported
  // to the thread is not lost before the output is committed.
  bool Finish();

 private:
  void Stop();
  void Run();

  const platform::FileHandle& file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t written_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
  std::thread thread_;
};

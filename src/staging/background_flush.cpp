/*
 * A worker thread flushes the file each time the written total runs 8 MiB past its last flush.
 * Finish joins the worker and flushes the rest on the caller's thread. The total, the stop flag
 * and a sticky failure flag share one mutex.
 */
#include "staging/background_flush.h"

#include "platform/durable_file.h"
#include "platform/interrupt.h"

namespace {
// Less than this since the last flush is not worth waking the disk for.
constexpr std::uint64_t kFlushStep = 8ull << 20;
}  // namespace

// thread_ is the last member, so the mutex, the condition and the counters are built before Run
// starts.
BackgroundFlush::BackgroundFlush(const platform::FileHandle& file) : file_(file), thread_([this] { Run(); }) {}

BackgroundFlush::~BackgroundFlush() { Stop(); }

void BackgroundFlush::Written(std::uint64_t total) {
  {
    std::lock_guard lock(mutex_);
    written_ = total;
  }
  wake_.notify_one();
}

bool BackgroundFlush::Finish() {
  Stop();
  return platform::FlushFileData(file_) && !failed_;
}

void BackgroundFlush::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void BackgroundFlush::Run() {
  platform::KeepInterruptsFromThisThread();
  std::uint64_t flushed = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || written_ - flushed >= kFlushStep; });
    if (stopping_) return;
    flushed = written_;
    lock.unlock();
    // The flush runs unlocked, so Written never waits on the disk.
    const bool ok = platform::FlushFileData(file_);
    lock.lock();
    failed_ = failed_ || !ok;
  }
}

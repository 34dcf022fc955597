#include "platform/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

pthread_t mainThread;
std::atomic<int> handled{0};
std::atomic<bool> handledOnMain{false};

void Record(int) {
  handledOnMain = pthread_equal(pthread_self(), mainThread) != 0;
  ++handled;
}

// An interrupt sent while the main thread has it blocked must wait for the
// main thread, not run on a helper that happens to be free to take it.
TEST(InterruptTest, HelperThreadsLeaveInterruptsToTheMainThread) {
  mainThread = pthread_self();
  struct sigaction action{};
  struct sigaction previous{};
  action.sa_handler = Record;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGINT, &action, &previous), 0);
  sigset_t interrupt;
  sigset_t before;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &interrupt, &before), 0);

  std::promise<void> ready;
  std::promise<void> finish;
  std::thread helper([&] {
    // Inherited blocked from the main thread: unblocked, so that only the
    // call under test blocks it again.
    ::pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
    platform::KeepInterruptsFromThisThread();
    ready.set_value();
    finish.get_future().wait();
  });
  ready.get_future().wait();
  ::kill(::getpid(), SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(handled, 0);

  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);  // the pending interrupt arrives here
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(handledOnMain);
  finish.set_value();
  helper.join();
  ::sigaction(SIGINT, &previous, nullptr);
}

}  // namespace

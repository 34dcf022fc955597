/*
 * Checks LogFileStamp against the local clock and this process's id, and checks ModuleFileName
 * against the name of the running executable, read through the /proc/self/exe link.
 */
#include "app/module_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "support/text_shape.h"

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Formats a time as local date and time, 15 characters, which is the form LogFileStamp begins
// with.
std::string StampAt(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d.%H%M%S", &local);
  return text;
}

TEST(LogFileStamp, LocalDateTimeThenProcessId) {
  // The stamp reads the fine clock; time() reads a coarser one, which at a
  // second's turn may still show the second before.
  const auto now = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
  // Reads the clock before and after the call. The stamp must match one of the two readings, which
  // covers a second boundary that falls inside the call.
  const std::time_t before = now();
  const std::string stamp = Narrow(LogFileStamp());
  const std::time_t after = now();
  ASSERT_TRUE(HasShape(stamp, "########.######.+")) << stamp;
  const std::string dateTime = stamp.substr(0, 15);
  EXPECT_TRUE(dateTime == StampAt(before) || dateTime == StampAt(after)) << stamp;
  // The stamp's first 15 characters and a dot are followed by the process id.
  EXPECT_EQ(stamp.substr(16), std::to_string(::getpid()));
}

TEST(ModuleFileName, TextAfterTheLastSeparatorOfTheExecutable) {
  const std::string expected = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_EQ(Narrow(ModuleFileName()), expected);
  EXPECT_EQ(expected, "app_tests");
}

}  // namespace

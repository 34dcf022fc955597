#include "app/module_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "support/text_shape.h"

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string StampAt(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d.%H%M%S", &local);
  return text;
}

TEST(LogFileStamp, LocalDateTimeThenProcessId) {
  const std::time_t before = std::time(nullptr);
  const std::string stamp = Narrow(LogFileStamp());
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(HasShape(stamp, "########.######.+")) << stamp;
  const std::string dateTime = stamp.substr(0, 15);
  EXPECT_TRUE(dateTime == StampAt(before) || dateTime == StampAt(after)) << stamp;
  EXPECT_EQ(stamp.substr(16), std::to_string(::getpid()));
}

TEST(ModuleFileName, TextAfterTheLastSeparatorOfTheExecutable) {
  const std::string expected = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_EQ(Narrow(ModuleFileName()), expected);
  EXPECT_EQ(expected, "app_tests");
}

}  // namespace

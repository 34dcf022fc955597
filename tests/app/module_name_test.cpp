#include "app/module_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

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
  std::smatch match;
  ASSERT_TRUE(std::regex_match(stamp, match, std::regex(R"(([0-9]{8}\.[0-9]{6})\.([0-9]+))"))) << stamp;
  EXPECT_TRUE(match[1] == StampAt(before) || match[1] == StampAt(after)) << stamp;
  EXPECT_EQ(match[2], std::to_string(::getpid()));
}

TEST(ModuleFileName, TextAfterTheLastSeparatorOfTheExecutable) {
  const std::string expected = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_EQ(Narrow(ModuleFileName()), expected);
  EXPECT_EQ(expected, "app_tests");
}

}  // namespace

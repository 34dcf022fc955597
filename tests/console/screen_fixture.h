#pragma once
// A console handler drawing into a memory screen the test can read.
#include <memory>

#include "console/console_handler.h"
#include "support/memory_console.h"

struct ScreenFixture {
  ScreenFixture(std::int16_t width, std::int16_t height, platform::ConsolePosition cursor = {0, 0})
      : ScreenFixture(std::make_unique<MemoryConsole>(width, height, cursor)) {}
  explicit ScreenFixture(std::unique_ptr<MemoryConsole> owned) : screen(*owned), handler(std::move(owned)) {}

  static std::unique_ptr<MemoryConsole> Redirected() {
    return std::make_unique<MemoryConsole>(MemoryConsole::Redirected());
  }

  MemoryConsole& screen;
  ConsoleHandler handler;
};

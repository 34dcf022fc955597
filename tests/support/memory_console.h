#pragma once
// A console screen held in memory, for tests of everything drawn through the
// console interface: cells with their attributes, a fixed size until Resize,
// scripted key events and the text printed while "redirected".
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"

class MemoryConsole : public platform::IConsole {
 public:
  // A screen of blanks in attribute 7 with the cursor at `cursor`.
  MemoryConsole(std::int16_t width, std::int16_t height, platform::ConsolePosition cursor = {0, 0});
  // Output redirected: nothing is drawn, WritePlainText collects into plainText.
  static MemoryConsole Redirected();

  bool IsOutputConsole() const override { return isConsole_; }
  void SetKeyInputMode() override { keyInputMode = true; }
  bool ShowsColours() const override { return true; }
  void SetCursorVisible(bool visible) override { cursorVisible = visible; }
  platform::ConsoleSize BufferSize() override { return size_; }
  platform::ConsolePosition CursorPosition() override { return realCursor; }
  std::uint16_t CurrentAttribute() override { return 7; }
  void WriteCells(platform::ConsolePosition at, const platform::ConsoleCell* cells, std::size_t count) override;
  void ScrollUp(int rows, std::uint16_t fillAttribute) override;
  void Fill(platform::ConsolePosition at, std::size_t count, wchar_t character, std::uint16_t attribute) override;
  void SetCursorPosition(platform::ConsolePosition at) override { realCursor = at; }
  void FlushInput() override;
  bool ReadInputEvent(platform::InputEvent& event) override;
  void WritePlainText(const std::wstring& text) override { plainText += text; }

  // Rows keep their distance from the bottom row, as a terminal keeps them.
  void Resize(std::int16_t width, std::int16_t height);

  // The characters of a row, trailing blanks kept.
  std::wstring Row(int row) const;
  // The characters of a row without trailing blanks.
  std::wstring Text(int row) const;
  std::uint16_t AttributeAt(int column, int row) const;
  // Every row's text joined with "|", trailing blank rows left out.
  std::wstring Screen() const;

  // Keys typed before the next read (discarded by FlushInput) and keys that
  // arrive after it. When both are used up, input counts as closed.
  std::deque<platform::InputEvent> typedAhead;
  std::deque<platform::InputEvent> arriving;
  // Called before every read, to look at the screen while it waits for a key.
  std::function<void(const MemoryConsole&)> beforeRead;

  bool keyInputMode = false;
  bool cursorVisible = true;
  platform::ConsolePosition realCursor;
  std::wstring plainText;
  int cellWrites = 0;
  int closedReads = 0;

 private:
  MemoryConsole() = default;
  bool Inside(platform::ConsolePosition at) const;

  bool isConsole_ = true;
  platform::ConsoleSize size_;
  std::vector<std::vector<platform::ConsoleCell>> cells_;
};

// A key press and release, as a console reports them.
platform::InputEvent KeyRelease(wchar_t character, std::uint16_t virtualKey = 0);
platform::InputEvent KeyPress(wchar_t character, std::uint16_t virtualKey = 0);

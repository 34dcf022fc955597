#pragma once
// The console as the console handler sees it: a screen of character cells
// with colours, addressed in rows and columns, plus key input. Everything the
// handler draws goes through this, so a test can put a memory screen in its
// place.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Attribute: low four bits foreground, next four background, colours as
// blue 1, green 2, red 4, bright 8.
struct ConsoleCell {
  wchar_t character = L' ';
  std::uint16_t attribute = 7;
};

struct ConsolePosition {
  std::int16_t column = 0;
  std::int16_t row = 0;
};

struct ConsoleSize {
  std::int16_t width = 0;
  std::int16_t height = 0;
};

// One input event. Only key releases carry an answer; a key without a
// character (arrows, function keys, modifiers) has character 0.
struct InputEvent {
  bool isKey = false;
  bool keyDown = false;
  std::uint16_t virtualKey = 0;
  wchar_t character = 0;
};

class IConsole {
 public:
  virtual ~IConsole() = default;

  // Decided once when the console is opened: false means standard output is a
  // file, a pipe or a terminal that cannot take colours and cursor movement.
  // Then only WritePlainText does anything.
  virtual bool IsOutputConsole() const = 0;

  // Keys arrive one by one and are not echoed; interrupt keys keep working.
  virtual void SetKeyInputMode() = 0;
  // False when colours are left out (the user asked for none): cells whose
  // colours hide their character then show it.
  virtual bool ShowsColours() const = 0;
  virtual void SetCursorVisible(bool visible) = 0;

  // The current size. When the screen has been resized since the last call,
  // rows keep their distance from the bottom row: every row number moves by
  // the change in height, as the caller must do with the rows it tracks.
  virtual ConsoleSize BufferSize() = 0;
  virtual ConsolePosition CursorPosition() = 0;
  virtual std::uint16_t CurrentAttribute() = 0;

  // Draws `count` cells from `at` rightwards on one row; cells past the right
  // edge and rows outside the screen are not drawn. Never wraps or scrolls.
  virtual void WriteCells(ConsolePosition at, const ConsoleCell* cells, std::size_t count) = 0;
  // Moves every row up by `rows`; the rows uncovered at the bottom are blank
  // in `fillAttribute`.
  virtual void ScrollUp(int rows, std::uint16_t fillAttribute) = 0;
  // `count` cells from `at` rightwards, on one row, set to one character and attribute.
  virtual void Fill(ConsolePosition at, std::size_t count, wchar_t character, std::uint16_t attribute) = 0;
  virtual void SetCursorPosition(ConsolePosition at) = 0;

  // Discards keys typed before now.
  virtual void FlushInput() = 0;
  // Waits for the next event; false when input cannot be read (closed, not a
  // terminal), in which case waiting again would never end.
  virtual bool ReadInputEvent(InputEvent& event) = 0;

  // Output when standard output is not a console: the text as it is, except
  // that control characters other than line ends and tabs become "?". POSIX
  // drops carriage returns, so lines end in "\n" alone.
  virtual void WritePlainText(const std::wstring& text) = 0;
};

// The process's own console over standard input and output. Its terminal
// modes, cursor and colours are put back when it is destroyed, when the
// process exits and when a terminating signal arrives.
std::unique_ptr<IConsole> OpenStandardConsole();

}  // namespace platform

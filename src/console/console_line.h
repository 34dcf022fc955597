#pragma once
// A row the console handler has passed, kept so it can be redrawn in place
// after more output, even after that output scrolled it upward. Drawing on a
// row that has left the screen (or on any row when output is redirected) does
// nothing. Drawing never moves the handler's write position.
#include <cstdint>
#include <string>

class ConsoleHandler;

class ConsoleLine {
 public:
  ConsoleLine(ConsoleHandler& handler, std::int32_t absoluteLine) : handler(handler), absoluteLine(absoluteLine) {}

  // The row on the screen now; negative once it has scrolled off the top.
  std::int32_t Row() const;
  // Every cell of the row set to `ch` in the handler's current attribute.
  void Fill(wchar_t ch);
  // `text` from column 0.
  void WriteLeft(const std::wstring& text);
  // `text` ending in the last column; a longer text keeps its last `width`
  // characters, drawn from column 0.
  void WriteRight(const std::wstring& text);

  ConsoleHandler& handler;
  std::int32_t absoluteLine;

 private:
  enum class Align { Left, Right };
  void Draw(const std::wstring& text, Align align);
};

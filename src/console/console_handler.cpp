/*
 * Draws text into the terminal cell by cell at a write position tracked in `cursor`, copies it to
 * an optional mirror log, and prints plain text when output is redirected. The constructor reads
 * the attribute, cursor and size once. Write then refreshes the size, and WriteText draws runs of
 * cells and moves rows through AdvanceLines. AdvanceLines counts every scrolled row in
 * scrolledLines. ReserveLine hands out rows as absolute numbers (scrolledLines + row), which
 * ConsoleLine maps back to screen rows after later scrolling.
 */
#include "console/console_handler.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string_view>

#include "log/write_formatted.h"

// This global is built during static initialization, so the terminal is switched to key input
// before main runs.
ConsoleHandler console{platform::OpenStandardConsole()};

ConsoleHandler::ConsoleHandler(std::unique_ptr<platform::IConsole> screen) : screen_(std::move(screen)) {
  // When output is redirected, no attribute, cursor, size or cell buffer is read. WriteText then
  // takes the plain-text path.
  outputRedirected = !screen_->IsOutputConsole();
  if (outputRedirected) return;
  screen_->SetKeyInputMode();
  screen_->SetCursorVisible(false);
  attribute = screen_->CurrentAttribute();
  cursor = screen_->CursorPosition();
  RefreshBufferSize();
}

ConsoleHandler::~ConsoleHandler() {
  if (outputRedirected) return;
  // Leave the shell's prompt below everything drawn, not on a redrawn row;
  // with nothing drawn, the cursor stays after what others wrote.
  if (drawn_) screen_->SetCursorPosition(cursor);
  screen_->SetCursorVisible(true);
}

bool ConsoleHandler::Open(const std::wstring& path) {
  if (!path.empty()) mirrorLog.Open(path);
  return true;
}

bool ConsoleHandler::Write(const std::wstring& text) {
  // The size is re-read before every draw, so a resize shifts the write position before any cell
  // lands.
  if (!outputRedirected) RefreshBufferSize();
  if (!WriteText(text)) return false;
  // Drawing and scrolling can leave the real cursor elsewhere, so it is put back at the tracked
  // write position.
  if (!outputRedirected) screen_->SetCursorPosition(cursor);
  return true;
}

ILogger& ConsoleHandler::operator<<(const ILoggable& item) {
  // A colour of 0 keeps the current attribute.
  if (item.GetColor() != 0) attribute = item.GetColor();
  const std::wstring text = item.ToString();
  // Empty text is skipped. A failed draw is turned into a LoggerException.
  if (!text.empty() && !Write(text)) throw LoggerException();
  return *this;
}

void ConsoleHandler::RefreshBufferSize() {
  const platform::ConsoleSize size = screen_->BufferSize();
  // The first call (height still 0) shifts nothing. Example: the height changes from 30 to 25, so
  // shift is -5. Cursor row 28 becomes 23 and scrolledLines grows by 5, so scrolledLines + row
  // stays the same and reserved lines keep their screen rows.
  if (height > 0 && size.height > 0 && size.height != height) {
    // A resized terminal keeps rows at their distance from the bottom row, and
    // the write position is on the bottom row; follow it so that reserved
    // lines stay where the terminal shows them.
    const int shift = size.height - height;
    cursor.row = static_cast<std::int16_t>(std::clamp(cursor.row + shift, 0, size.height - 1));
    scrolledLines -= shift;
  }
  width = size.width;
  height = size.height;
  const std::size_t cells = width > 0 ? static_cast<std::size_t>(width) : 0;
  // The buffer is reallocated only when the width changes. A width of 0 leaves it empty, and
  // WriteText then refuses to draw.
  if (!cellBuffer.empty() && cellBuffer.size() == cells) return;
  try {
    cellBuffer.assign(cells, platform::ConsoleCell{});
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Not enough space for helper buffers");
  }
}

platform::ConsolePosition ConsoleHandler::AdvanceLines(platform::ConsolePosition position, int n) {
  // With no known height, nothing scrolls and row -1 is returned.
  if (height <= 0) return {0, -1};
  drawn_ = true;
  const int target = position.row + n;
  platform::ConsolePosition next = position;
  if (target < height) {
    next.row = static_cast<std::int16_t>(target);
  } else {
    // Example: height 25, row 24, n 1. The target is 25, so k is 1: one row scrolls, scrolledLines
    // grows by 1, and the row stays 24.
    const int k = target - (height - 1);
    screen_->ScrollUp(k, attribute);
    scrolledLines += k;
    next.row = static_cast<std::int16_t>(height - 1);
  }
  screen_->SetCursorPosition(next);
  return next;
}

bool ConsoleHandler::WriteText(const std::wstring& text) {
  // The view is built from c_str(), so the text ends at its first embedded null character.
  const std::wstring_view view(text.c_str());
  if (mirrorLog.IsOpen()) mirrorLog.Write(std::wstring(view));
  if (outputRedirected) {
    screen_->WritePlainText(std::wstring(view));
    return true;
  }
  if (cellBuffer.empty()) return false;
  drawn_ = true;

  platform::ConsolePosition pos = cursor;
  // A write position left at or past the right edge wraps before anything is drawn.
  if (pos.column >= width) {
    pos.column = 0;
    pos = AdvanceLines(pos, 1);
  }
  std::size_t i = 0;
  while (i < view.size()) {
    const wchar_t ch = view[i];
    if (ch == L'\r') {
      pos.column = 0;
      ++i;
    } else if (ch == L'\n') {
      pos.column = 0;
      pos = AdvanceLines(pos, 1);
      ++i;
    } else if (ch == L'\b') {
      if (pos.column > 0) --pos.column;
      ++i;
    } else {
      // A run never goes past the room left on the row, so it always fits the cell buffer of
      // `width` cells. Example: width 80, column 75, ten plain characters. Five are drawn, the
      // column reaches 80 and wraps, and the other five go on the next row.
      const std::size_t room = static_cast<std::size_t>(width - pos.column);
      const std::size_t limit = i + std::min(view.size() - i, room);
      std::size_t run = 0;
      for (; i + run < limit; ++run) {
        const wchar_t c = view[i + run];
        if (c == L'\r' || c == L'\n' || c == L'\b') break;
        cellBuffer[run] = {c, attribute};
      }
      screen_->WriteCells(pos, cellBuffer.data(), run);
      i += run;
      pos.column = static_cast<std::int16_t>(pos.column + run);
      // The row wraps as soon as it is full, so the write position is never left at column
      // `width`.
      if (pos.column == width) {
        pos.column = 0;
        pos = AdvanceLines(pos, 1);
      }
    }
  }
  cursor = pos;
  return true;
}

ConsoleLine ConsoleHandler::ReserveLine() {
  int n = 1;
  // If the current row already holds text, the position moves two rows and the row in between is
  // handed out. If the row is empty, that row itself is handed out and writing continues on the
  // next one.
  if (cursor.column != 0) {
    cursor.column = 0;
    n = 2;
  }
  cursor = AdvanceLines(cursor, n);
  // The row number is stored as an absolute line, so it stays valid after later scrolling.
  return ConsoleLine(*this, scrolledLines + cursor.row - 1);
}

void ConsoleHandler::EndMirrorLine() {
  // Redraws through ConsoleLine write no line ends of their own, so callers close each mirrored
  // line here.
  if (mirrorLog.IsOpen()) WriteFormatted(mirrorLog, L"\r\n");
}

/*
 * Keeps the screen as a vector of rows of cells. The drawing calls write into it and Row, Text,
 * Screen and AttributeAt read it back, so tests can compare what was drawn as plain text. Writes
 * are clipped to the current size, scrolling drops the top row and appends a blank one, and Resize
 * rebuilds the grid from the bottom row up. Input comes from two queues, typed-ahead keys first,
 * and beforeRead runs before each read so a test can look at the screen at that moment.
 */
#include "support/memory_console.h"

#include <algorithm>
#include <stdexcept>

// Rows are indexed first and columns second; each row is its own vector of `width`
// default-constructed cells.
MemoryConsole::MemoryConsole(std::int16_t width, std::int16_t height, platform::ConsolePosition cursor)
    : realCursor(cursor),
      size_{width, height},
      cells_(static_cast<std::size_t>(height), std::vector<platform::ConsoleCell>(static_cast<std::size_t>(width))) {}

// Built through the private default constructor, so cells_ has no rows and nothing drawn is kept,
// while WritePlainText still collects into plainText.
MemoryConsole MemoryConsole::Redirected() {
  MemoryConsole console;
  console.isConsole_ = false;
  return console;
}

bool MemoryConsole::Inside(platform::ConsolePosition at) const {
  return at.row >= 0 && at.row < size_.height && at.column >= 0 && at.column < size_.width;
}

void MemoryConsole::WriteCells(platform::ConsolePosition at, const platform::ConsoleCell* cells, std::size_t count) {
  // The count rises before the bounds check, so cellWrites counts calls, including those that land
  // off screen.
  ++cellWrites;
  if (!Inside(at)) return;
  auto& row = cells_[static_cast<std::size_t>(at.row)];
  // A write stays on its starting row: cells past the right edge are dropped, not wrapped. For
  // example, width 80, column 75 and count 10 copy 5 cells.
  const std::size_t shown = std::min(count, static_cast<std::size_t>(size_.width - at.column));
  std::copy_n(cells, shown, row.begin() + at.column);
}

void MemoryConsole::ScrollUp(int rows, std::uint16_t fillAttribute) {
  // Each step removes the top row and appends a row of blanks in fillAttribute, so every other
  // row's index falls by one. The empty check stops the loop on a screen with no rows.
  for (int i = 0; i < rows && !cells_.empty(); ++i) {
    cells_.erase(cells_.begin());
    cells_.emplace_back(static_cast<std::size_t>(size_.width), platform::ConsoleCell{L' ', fillAttribute});
  }
}

void MemoryConsole::Fill(platform::ConsolePosition at, std::size_t count, wchar_t character,
                         std::uint16_t attribute) {
  // Builds the run of identical cells and passes it to WriteCells, so a fill is clipped the same
  // way and also counts in cellWrites.
  const std::vector<platform::ConsoleCell> cells(count, platform::ConsoleCell{character, attribute});
  WriteCells(at, cells.data(), cells.size());
}

void MemoryConsole::FlushInput() { typedAhead.clear(); }

bool MemoryConsole::ReadInputEvent(platform::InputEvent& event) {
  if (beforeRead) beforeRead(*this);
  // Typed-ahead keys are used up before any arriving key; FlushInput empties only typedAhead,
  // never arriving.
  std::deque<platform::InputEvent>& source = typedAhead.empty() ? arriving : typedAhead;
  if (source.empty()) {
    // A caller that keeps reading input it was told is closed would spin
    // forever; end the test instead.
    if (++closedReads > 100) throw std::runtime_error("input read again and again after it was closed");
    return false;
  }
  event = source.front();
  source.pop_front();
  return true;
}

void MemoryConsole::Resize(std::int16_t width, std::int16_t height) {
  std::vector<std::vector<platform::ConsoleCell>> resized;
  for (int row = 0; row < height; ++row) {
    // Rows are matched from the bottom: new row `row` takes old row `row - height + oldHeight`.
    // Growing from 25 to 30 rows leaves new rows 0-4 blank and puts old row 0 at row 5; shrinking
    // to 20 drops old rows 0-4.
    const int from = row - height + size_.height;
    std::vector<platform::ConsoleCell> line(static_cast<std::size_t>(width));
    if (from >= 0 && from < size_.height) {
      const auto& old = cells_[static_cast<std::size_t>(from)];
      // Columns are kept from the left, cut or padded with default cells to the new width.
      std::copy_n(old.begin(), std::min<std::size_t>(old.size(), line.size()), line.begin());
    }
    resized.push_back(std::move(line));
  }
  cells_ = std::move(resized);
  // The cursor row moves by the change in height and is clamped into the new screen, so row 24 of
  // 25 becomes row 29 of 30. The column is left as it was.
  realCursor.row = static_cast<std::int16_t>(std::clamp(realCursor.row + height - size_.height, 0, height - 1));
  size_ = {width, height};
}

std::wstring MemoryConsole::Row(int row) const {
  std::wstring text;
  for (const auto& cell : cells_.at(static_cast<std::size_t>(row))) text += cell.character;
  return text;
}

std::wstring MemoryConsole::Text(int row) const {
  std::wstring text = Row(row);
  // On an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row
  // is erased.
  text.erase(text.find_last_not_of(L' ') + 1);
  return text;
}

std::uint16_t MemoryConsole::AttributeAt(int column, int row) const {
  return cells_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)).attribute;
}

// Each row is trimmed first, then only the blank rows at the bottom are dropped. Blank rows above
// text stay as empty pieces, giving for example "a||b".
std::wstring MemoryConsole::Screen() const {
  std::vector<std::wstring> rows;
  for (int row = 0; row < size_.height; ++row) rows.push_back(Text(row));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::wstring joined;
  for (std::size_t i = 0; i < rows.size(); ++i) joined += (i == 0 ? L"" : L"|") + rows[i];
  return joined;
}

platform::InputEvent KeyRelease(wchar_t character, std::uint16_t virtualKey) {
  return {true, false, virtualKey, character};
}

// KeyPress differs from KeyRelease only in the second field, which is true for a press.
platform::InputEvent KeyPress(wchar_t character, std::uint16_t virtualKey) {
  return {true, true, virtualKey, character};
}

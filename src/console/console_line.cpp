/*
 * Redraws a row the handler has already passed, by pointing the handler's write position at that
 * row for one WriteText call. Row() turns the stored absolute line back into a screen row by
 * subtracting the handler's current scrolledLines.
 */
#include "console/console_line.h"

#include "console/console_handler.h"

std::int32_t ConsoleLine::Row() const { return absoluteLine - handler.scrolledLines; }

void ConsoleLine::Fill(wchar_t ch) {
  const std::int32_t row = Row();
  // A line that has scrolled off the top, or a screen with no known width (as with redirected
  // output), gets no fill.
  if (row < 0 || handler.width <= 0) return;
  handler.screen_->Fill({0, static_cast<std::int16_t>(row)}, static_cast<std::size_t>(handler.width), ch,
                        handler.attribute);
}

void ConsoleLine::WriteLeft(const std::wstring& text) { Draw(text, Align::Left); }

void ConsoleLine::WriteRight(const std::wstring& text) { Draw(text, Align::Right); }

void ConsoleLine::Draw(const std::wstring& text, Align align) {
  if (handler.outputRedirected) return;
  handler.RefreshBufferSize();
  const std::int32_t row = Row();
  // A row that has scrolled off the top is not drawn.
  if (row < 0) return;

  std::wstring shown = text;
  std::int16_t column = 0;
  if (align == Align::Right) {
    const auto width = static_cast<std::size_t>(handler.width);
    if (shown.size() > width) {
      // Example: width 10 and a 14-character text. The first 4 characters are dropped and the rest
      // is drawn from column 0.
      shown.erase(0, shown.size() - width);
    } else {
      column = static_cast<std::int16_t>(width - shown.size());
    }
  }
  const std::uint16_t savedAttribute = handler.attribute;
  const platform::ConsolePosition savedCursor = handler.cursor;
  handler.cursor = {column, static_cast<std::int16_t>(row)};
  // The real cursor is left where the drawing ended; the next Write puts it back.
  if (handler.WriteText(shown)) {
    handler.attribute = savedAttribute;
    handler.cursor = savedCursor;
  }
}

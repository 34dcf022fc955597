/*
 * Reserves one console row when a file's progress line is built, and redraws it with the label on
 * the left and a percentage or outcome mark right-aligned. When output is redirected, nothing is
 * redrawn: Mark writes one whole line and then any notes queued by Note.
 */
#include "console/progress_line.h"

#include <cwchar>

#include "log/message.h"

ProgressLine::ProgressLine(const std::wstring& label) : ProgressLine(console, label) {}

ProgressLine::ProgressLine(ConsoleHandler& handler, const std::wstring& label)
    : handler_(handler), line_(handler.ReserveLine()), label_(label) {}

void ProgressLine::SetPercent(int percent) {
  wchar_t text[128];
  // The buffer size bounds the output. Any int fits in 128 characters.
  std::swprintf(text, 128, L" [%d%%] ", percent);
  Redraw(text, 0);
}

// Done and Would clean share colour 10. Error uses 12 and Later uses 11.
void ProgressLine::MarkDone() { Mark(L" [Done] ", 10); }

void ProgressLine::MarkError() { Mark(L" [Error] ", 12); }

void ProgressLine::MarkLater() { Mark(L" [Later] ", 11); }

void ProgressLine::MarkWouldClean() { Mark(L" [Would clean] ", 10); }

// Piped output gets whole lines only: the label and its outcome, once, when
// the outcome is known.
void ProgressLine::Mark(const std::wstring& mark, std::uint16_t colour) {
  if (handler_.outputRedirected) {
    handler_.Write(label_ + mark + L"\r\n");
    // The outcome line is written in the current attribute, which is then reset to 7 before the
    // queued notes.
    handler_.attribute = 7;
    for (const PendingNote& note : notes_) WriteConsoleLine(handler_, note.colour, note.text);
    notes_.clear();
    return;
  }
  Redraw(mark, colour);
}

void ProgressLine::Note(std::uint16_t colour, const std::wstring& text) {
  if (handler_.outputRedirected) {
    // Notes wait for the mark. A file that is never marked leaves its notes unwritten.
    notes_.push_back({colour, text});
    return;
  }
  WriteConsoleLine(handler_, colour, text);
}

// A colour of 0 draws the right-hand text in the console's current colour.
void ProgressLine::Redraw(const std::wstring& rightText, std::uint16_t rightColour) {
  // Clearing the row first removes leftovers of a longer earlier mark, such as " [Would clean] "
  // before " [50%] ".
  line_.Fill(L' ');
  line_.WriteLeft(label_);
  if (rightColour != 0) handler_.attribute = rightColour;
  line_.WriteRight(rightText);
  // The attribute goes back to 7, not to what it was before.
  if (rightColour != 0) handler_.attribute = 7;
  // Each redraw reaches the mirror log through WriteText, and this line end makes each redraw one
  // mirror line.
  handler_.EndMirrorLine();
}

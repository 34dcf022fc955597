#pragma once
// One console row per treated file: a label at the left and, ending in the
// last column, a percentage and at last a green " [Done] " or a red
// " [Error] ". Each update redraws the row in place; output written meanwhile
// goes on below it. With redirected output nothing is drawn: the label and
// its final mark are printed as one line when the file is done.
#include <cstdint>
#include <string>
#include <vector>

#include "console/console_handler.h"
#include "console/console_line.h"

class ProgressLine {
 public:
  // On the process-wide console.
  explicit ProgressLine(const std::wstring& label);
  ProgressLine(ConsoleHandler& handler, const std::wstring& label);

  // Drawn as given: no clamping to 0..100.
  void SetPercent(int percent);
  // All leave the console colour at the normal 7. Later: the file is treated
  // again at the end of the run, on a line of its own.
  void MarkDone();
  void MarkError();
  void MarkLater();
  // A dry run's file that the real run would clean.
  void MarkWouldClean();
  // A console line about this file, in `colour` (0: the normal one): below
  // its row on a console at once; piped, right after the file's own line, so
  // that read top-down every note follows the file it belongs to.
  void Note(std::uint16_t colour, const std::wstring& text);

 private:
  struct PendingNote {
    std::uint16_t colour;
    std::wstring text;
  };

  void Mark(const std::wstring& mark, std::uint16_t colour);
  void Redraw(const std::wstring& rightText, std::uint16_t rightColour);

  ConsoleHandler& handler_;
  ConsoleLine line_;
  std::wstring label_;
  std::vector<PendingNote> notes_;  // piped: written once the file is marked
};

#pragma once
// The console logger. It draws into a screen of cells at a write position it
// tracks itself, so that rows it has passed can be redrawn later (progress
// lines, prompt boxes). When standard output is not a console it prints plain
// text instead.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/console_line.h"
#include "log/log_file.h"
#include "log/logger.h"
#include "platform/console.h"

// Values other than these wait for nothing; styles other than these draw as Info.
enum class PromptKind : int { PressAnyKey = 0, YesNo = 1 };
enum class PromptStyle : int { Info = 0, Success = 1, Warning = 2, Error = 3 };

class ConsoleHandler : public ILogger {
 public:
  using ILogger::operator<<;

  // Takes the screen's state; on a console, switches input to single keys
  // without echo and hides the cursor.
  explicit ConsoleHandler(std::unique_ptr<platform::IConsole> screen);
  // Shows the cursor again; the screen object puts the terminal back.
  ~ConsoleHandler();
  ConsoleHandler(const ConsoleHandler&) = delete;
  ConsoleHandler& operator=(const ConsoleHandler&) = delete;

  // Opens the mirror log, which then receives a copy of everything drawn.
  // Always true.
  bool Open(const std::wstring& path) override;
  // Draws the text and puts the real cursor at the write position.
  bool Write(const std::wstring& text) override;
  ILogger& operator<<(const ILoggable& item) override;

  // Draws at the write position: CR to column 0, LF to the next row, backspace
  // one column left (nothing erased), wrap at the right edge, scroll at the
  // bottom. False only when there is no cell buffer.
  bool WriteText(const std::wstring& text);
  // Re-reads the screen size; raises std::runtime_error "Not enough space for
  // helper buffers" when the cell buffer cannot grow.
  void RefreshBufferSize();
  // `position` moved down `n` rows, scrolling when it passes the bottom row.
  // Row -1 when there is no screen.
  platform::ConsolePosition AdvanceLines(platform::ConsolePosition position, int n);
  // Ends the current row if something is written on it and hands out the next
  // row; writing continues below the handed-out row.
  ConsoleLine ReserveLine();
  // A line end in the mirror log, if it is open.
  void EndMirrorLine();

  // True means Yes. `forced` answers Yes and `silent` No without showing
  // anything; redirected output prints the prompt and answers a Yes/No
  // question No (nobody sees it), any other kind Yes. A Yes/No question whose
  // keys cannot be read answers No.
  bool ShowPrompt(const std::wstring& title, const std::wstring& message, PromptKind kind, PromptStyle style);
  // The character of the next key released; 0 for a key without one or when
  // input cannot be read.
  wchar_t ReadKey();

  std::int32_t scrolledLines = 0;
  bool outputRedirected = false;
  bool silent = false;
  bool forced = false;
  std::uint16_t attribute = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;
  platform::ConsolePosition cursor;
  // Staging row for drawing; empty until the screen size is known.
  std::vector<platform::ConsoleCell> cellBuffer;
  LogFile mirrorLog;

 private:
  friend class ConsoleLine;

  // False when input cannot be read at all.
  bool NextKey(wchar_t& character);

  std::unique_ptr<platform::IConsole> screen_;
  bool drawn_ = false;  // whether anything was drawn or the cursor moved
};

// The process-wide console over standard input and output.
extern ConsoleHandler console;

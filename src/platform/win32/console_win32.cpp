// The console on the system's screen buffer: cells are written in place with
// their colours, so rows keep their numbers and can be redrawn later.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/text.h"

namespace platform {
namespace {

// What the exit and Ctrl-C paths need to put the console back.
struct SavedConsole {
  // Set only once the constructor has recorded the output handle, colour and cursor.
  // RestoreConsole clears it before restoring, so the later callers (the destructor, the interrupt
  // hook and the exit hook) find it false and do nothing.
  bool active = false;
  HANDLE out = INVALID_HANDLE_VALUE;
  HANDLE in = INVALID_HANDLE_VALUE;
  // True only after SetKeyInputMode has recorded the earlier mode. Until then, restoring leaves
  // the input mode alone.
  bool haveInputMode = false;
  DWORD inputMode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  WORD attribute = 7;
};
// One record shared by every ScreenBufferConsole and by the free hooks, which cannot reach an
// instance.
SavedConsole saved;

void RestoreConsole() {
  if (!saved.active) return;
  // Cleared before the calls below, so a hook that fires during or after a restore returns at once
  // instead of restoring twice.
  saved.active = false;
  ::SetConsoleTextAttribute(saved.out, saved.attribute);
  ::SetConsoleCursorInfo(saved.out, &saved.cursor);
  if (saved.haveInputMode) ::SetConsoleMode(saved.in, saved.inputMode);
}

bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode fails on a file or pipe, so redirected handles count as not being a console.
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

COORD ToCoord(ConsolePosition at) { return COORD{at.column, at.row}; }

// Control characters would steer nothing on a screen buffer but show as
// symbols; lone surrogates cannot be shown at all; direction controls would
// let a name disguise itself.
wchar_t Displayable(wchar_t ch) {
  // Replaces with '?' the C0 controls, DEL, the C1 range 0x80 to 0x9F, and any character
  // IsBidiControl flags.
  const bool control = ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || IsBidiControl(static_cast<char32_t>(ch));
  return control ? L'?' : ch;
}

class ScreenBufferConsole final : public IConsole {
 public:
  ScreenBufferConsole()
      : out_(::GetStdHandle(STD_OUTPUT_HANDLE)),
        in_(::GetStdHandle(STD_INPUT_HANDLE)),
        isConsole_(IsConsoleHandle(out_)),
        inputIsConsole_(IsConsoleHandle(in_)) {
    // With redirected output nothing is recorded and no hook is registered, so RestoreConsole
    // stays a no-op.
    if (!isConsole_) return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(out_, &info);
    saved.out = out_;
    saved.in = in_;
    saved.attribute = info.wAttributes;
    ::GetConsoleCursorInfo(out_, &saved.cursor);
    saved.active = true;
    // Registers two restore routes: the interrupt path for Ctrl-C and atexit for a normal exit.
    // The active flag keeps them from both acting.
    SetTerminalRestore(RestoreConsole);
    std::atexit(RestoreConsole);
  }

  ~ScreenBufferConsole() override { RestoreConsole(); }

  bool IsOutputConsole() const override { return isConsole_; }
  bool ShowsColours() const override { return true; }

  void SetKeyInputMode() override {
    DWORD mode = 0;
    if (!inputIsConsole_ || !::GetConsoleMode(in_, &mode)) return;
    // The mode from before the change is kept so the restore can reinstate line input and echo.
    saved.inputMode = mode;
    saved.haveInputMode = true;
    // Ctrl-C stays a signal (processed input), so it still ends the program.
    ::SetConsoleMode(in_, (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) | ENABLE_PROCESSED_INPUT);
  }

  void SetCursorVisible(bool visible) override {
    if (!isConsole_) return;
    CONSOLE_CURSOR_INFO cursor{};
    if (!::GetConsoleCursorInfo(out_, &cursor)) return;
    cursor.bVisible = visible;
    ::SetConsoleCursorInfo(out_, &cursor);
  }

  ConsoleSize BufferSize() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // On failure this returns a zero size, and WriteCells, Fill and ScrollUp then return without
    // writing.
    if (!isConsole_ || !::GetConsoleScreenBufferInfo(out_, &info)) return {};
    return {info.dwSize.X, info.dwSize.Y};
  }

  ConsolePosition CursorPosition() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!isConsole_ || !::GetConsoleScreenBufferInfo(out_, &info)) return {};
    return {info.dwCursorPosition.X, info.dwCursorPosition.Y};
  }

  std::uint16_t CurrentAttribute() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!isConsole_ || !::GetConsoleScreenBufferInfo(out_, &info)) return 7;
    return info.wAttributes;
  }

  void WriteCells(ConsolePosition at, const ConsoleCell* cells, std::size_t count) override {
    const ConsoleSize size = BufferSize();
    if (!isConsole_ || at.row < 0 || at.row >= size.height || at.column < 0 || at.column >= size.width) return;
    // Clips at the row's end and never wraps. With a width of 80, column 75 and 10 cells, only 5
    // are written, to columns 75 through 79.
    count = std::min(count, static_cast<std::size_t>(size.width - at.column));
    if (count == 0) return;
    std::vector<CHAR_INFO> row(count);
    for (std::size_t i = 0; i < count; ++i) {
      row[i].Char.UnicodeChar = Displayable(cells[i].character);
      row[i].Attributes = cells[i].attribute;
    }
    const auto width = static_cast<SHORT>(count);
    // The region's right edge is inclusive: 75 + 5 - 1 gives 79.
    SMALL_RECT region{at.column, at.row, static_cast<SHORT>(at.column + width - 1), at.row};
    ::WriteConsoleOutputW(out_, row.data(), COORD{width, 1}, COORD{0, 0}, &region);
  }

  void ScrollUp(int rows, std::uint16_t fillAttribute) override {
    const ConsoleSize size = BufferSize();
    if (!isConsole_ || rows <= 0 || size.height <= 0) return;
    // Scrolling by more than the height is treated as scrolling by the height, which blanks the
    // whole buffer.
    rows = std::min(rows, static_cast<int>(size.height));
    const SMALL_RECT whole{0, 0, static_cast<SHORT>(size.width - 1), static_cast<SHORT>(size.height - 1)};
    CHAR_INFO fill{};
    fill.Char.UnicodeChar = L' ';
    fill.Attributes = fillAttribute;
    // Moving the whole buffer above its top drops the first rows and blanks the last.
    ::ScrollConsoleScreenBufferW(out_, &whole, &whole, COORD{0, static_cast<SHORT>(-rows)}, &fill);
  }

  void Fill(ConsolePosition at, std::size_t count, wchar_t character, std::uint16_t attribute) override {
    const ConsoleSize size = BufferSize();
    if (!isConsole_ || at.row < 0 || at.row >= size.height || at.column < 0 || at.column >= size.width) return;
    // Clipped to the row's end in the same way as WriteCells.
    const auto n = static_cast<DWORD>(std::min(count, static_cast<std::size_t>(size.width - at.column)));
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(out_, Displayable(character), n, ToCoord(at), &done);
    ::FillConsoleOutputAttribute(out_, attribute, n, ToCoord(at), &done);
  }

  void SetCursorPosition(ConsolePosition at) override {
    // Only negative positions are screened here; a position past the buffer is left for the system
    // to refuse.
    if (!isConsole_ || at.row < 0 || at.column < 0) return;
    ::SetConsoleCursorPosition(out_, ToCoord(at));
  }

  void FlushInput() override {
    if (inputIsConsole_) ::FlushConsoleInputBuffer(in_);
  }

  bool ReadInputEvent(InputEvent& event) override {
    // Keys from a file or pipe are not a person's answer.
    if (!inputIsConsole_) return false;
    INPUT_RECORD record{};
    DWORD got = 0;
    // Blocks until one input record arrives.
    if (!::ReadConsoleInputW(in_, &record, 1, &got) || got != 1) return false;
    event = InputEvent{};
    // Mouse, resize and focus records still return true, with isKey false, so the caller can keep
    // reading.
    if (record.EventType != KEY_EVENT) return true;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    event.isKey = true;
    // Releases arrive as well as presses, and callers tell them apart by keyDown.
    event.keyDown = key.bKeyDown;
    event.virtualKey = key.wVirtualKeyCode;
    event.character = key.uChar.UnicodeChar;
    return true;
  }

  // UTF-8, the same bytes a POSIX run writes to a file or pipe.
  void WritePlainText(const std::wstring& text) override {
    std::wstring shown;
    shown.reserve(text.size());
    for (const wchar_t ch : text) {
      // Carriage return, line feed and tab pass through so that line layout survives. Every other
      // control character becomes '?'.
      const bool lineLayout = ch == L'\r' || ch == L'\n' || ch == L'\t';
      shown += lineLayout ? ch : Displayable(ch);
    }
    const std::string bytes = ToNative(shown);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      DWORD put = 0;
      // WriteFile may accept only part of the bytes, so the loop goes on from where it stopped. A
      // failure or a zero-byte write ends it silently.
      if (!::WriteFile(out_, data, static_cast<DWORD>(left), &put, nullptr) || put == 0) return;
      data += put;
      left -= put;
    }
  }

 private:
  const HANDLE out_;
  const HANDLE in_;
  const bool isConsole_;
  const bool inputIsConsole_;
};

}  // namespace

// The constructor works out on its own whether the standard handles are consoles, so the object it
// returns is usable even when output is redirected.
std::unique_ptr<IConsole> OpenStandardConsole() { return std::make_unique<ScreenBufferConsole>(); }

}  // namespace platform

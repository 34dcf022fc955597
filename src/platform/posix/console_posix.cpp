// The console on a terminal: the visible screen is the buffer, drawn with
// ANSI sequences. The terminal cursor is the only reference point, so every
// row is reached by moving relative to where the cursor is known to be, and
// scrolling is done by writing line ends on the bottom row.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/posix/write_all.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr int kOut = STDOUT_FILENO;
constexpr int kIn = STDIN_FILENO;
constexpr std::uint16_t kNoAttribute = 0xFFFF;

// Colours, cursor and line wrapping as a shell expects to find them.
constexpr char kRestoreSequence[] = "\x1b[0m\x1b[?7h\x1b[?25h";

// What the exit and signal paths need to put the terminal back; plain data
// so that a signal handler may read it. `keys` is the mode the prompts read
// single keys in, put back after the job was stopped and continued.
struct SavedTerminal {
  volatile sig_atomic_t active = 0;
  bool haveModes = false;
  termios modes{};
  termios keys{};
};
SavedTerminal saved;
volatile sig_atomic_t resized = 0;

// Only the terminal's foreground job may change its modes or draw on it: a
// background job doing so is stopped by the terminal (SIGTTOU).
bool InForeground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

void WriteAll(const char* data, std::size_t size) { platform::WriteAll(kOut, data, size); }

// Puts back what the shell expects, as far as this process may: nothing when
// it is not (or no longer) the terminal's foreground job, since touching the
// terminal would stop it. Async-signal-safe: only write and tc* calls.
void PutTerminalBack() {
  if (!saved.active || !InForeground(kOut)) return;
  WriteAll(kRestoreSequence, sizeof kRestoreSequence - 1);
  if (saved.haveModes && InForeground(kIn)) ::tcsetattr(kIn, TCSANOW, &saved.modes);
}

void RestoreTerminal() {
  PutTerminalBack();
  saved.active = 0;
}

// Ctrl-Z: the shell gets its terminal back as it left it, then the job stops.
void OnStop(int) {
  const int saved_errno = errno;
  PutTerminalBack();
  ::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);  // pending until this handler returns, then the job stops
  errno = saved_errno;
}

void InstallStopHandler();

// Continued in the foreground: single keys again and the cursor hidden, as
// the prompts need them; the shell may have changed both meanwhile.
void OnContinue(int) {
  const int saved_errno = errno;
  InstallStopHandler();
  if (saved.active && InForeground(kOut)) {
    WriteAll("\x1b[?25l", 6);
    if (saved.haveModes && InForeground(kIn)) ::tcsetattr(kIn, TCSANOW, &saved.keys);
  }
  errno = saved_errno;
}

void OnResize(int) { resized = 1; }

void InstallHandler(int signal, void (*handler)(int)) {
  struct sigaction action{};
  sigemptyset(&action.sa_mask);
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  struct sigaction previous{};
  ::sigaction(signal, &action, &previous);
  // A signal the parent chose to ignore stays ignored.
  if (previous.sa_handler == SIG_IGN) ::sigaction(signal, &previous, nullptr);
}

void InstallStopHandler() { InstallHandler(SIGTSTP, OnStop); }

void InstallSignalHandlers() {
  SetTerminalRestore(RestoreTerminal);
  InstallStopHandler();
  InstallHandler(SIGCONT, OnContinue);
  InstallHandler(SIGWINCH, OnResize);
}

// A background job behaves as with no terminal: it may not set modes or draw.
bool TerminalTakesSequences() {
  const char* term = std::getenv("TERM");
  return ::isatty(kOut) == 1 && InForeground(kOut) && term != nullptr && *term != '\0' &&
         std::strcmp(term, "dumb") != 0;
}

// Colours are left out when the user asks for none (any non-empty NO_COLOR).
bool ColoursWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  return noColour == nullptr || *noColour == '\0';
}

// Control characters (the direction controls among them), lone surrogates
// and values beyond Unicode would let a name steer the terminal, disguise
// itself or break the encoding: they show as "?".
char32_t Displayable(wchar_t ch) {
  const auto cp = static_cast<char32_t>(ch);
  const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || IsBidiControl(cp);
  const bool invalid = (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF;
  return control || invalid ? U'?' : cp;
}

// Console colours are BGR (blue 1, green 2, red 4), ANSI colours RGB.
constexpr int kAnsiOfConsole[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The normal colours (light grey on black) are the terminal's own defaults,
// so the output looks right on light and dark terminals alike.
void AppendColours(std::string& out, std::uint16_t attribute) {
  const int foreground = attribute & 0xF;
  const int background = (attribute >> 4) & 0xF;
  const int fg = foreground == 7 ? 39 : (foreground & 8 ? 90 : 30) + kAnsiOfConsole[foreground & 7];
  const int bg = background == 0 ? 49 : (background & 8 ? 100 : 40) + kAnsiOfConsole[background & 7];
  out += "\x1b[" + std::to_string(fg) + ';' + std::to_string(bg) + 'm';
}

ConsoleSize ReadTerminalSize() {
  winsize size{};
  if (::ioctl(kOut, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    return {static_cast<std::int16_t>(std::min<int>(size.ws_col, 0x7FFF)),
            static_cast<std::int16_t>(std::min<int>(size.ws_row, 0x7FFF))};
  }
  return {80, 24};
}

bool ReadByte(unsigned char& byte) {
  for (;;) {
    const ssize_t n = ::read(kIn, &byte, 1);
    if (n == 1) return true;
    // An interrupt ends the wait: the run acts on it once the read returns.
    if (n < 0 && errno == EINTR && InterruptSignal() == 0) continue;
    return false;
  }
}

bool ByteArrivesSoon() {
  pollfd input{kIn, POLLIN, 0};
  return ::poll(&input, 1, 30) == 1 && (input.revents & POLLIN) != 0;
}

class TerminalConsole final : public IConsole {
 public:
  TerminalConsole()
      : isConsole_(TerminalTakesSequences()),
        inputIsTerminal_(::isatty(kIn) == 1),
        colours_(ColoursWanted()) {
    if (!isConsole_) return;
    size_ = ReadTerminalSize();
    // Where the shell left the cursor is unknown; taking it as the bottom
    // row makes every line end go through ScrollUp, which works wherever
    // the cursor really is.
    at_ = {0, static_cast<std::int16_t>(size_.height - 1)};
    saved.active = 1;
    InstallSignalHandlers();
  }

  ~TerminalConsole() override { RestoreTerminal(); }

  bool IsOutputConsole() const override { return isConsole_; }

  void SetKeyInputMode() override {
    if (!isConsole_ || !inputIsTerminal_ || !InForeground(kIn) || ::tcgetattr(kIn, &saved.modes) != 0) return;
    saved.keys = saved.modes;
    // Interrupt keys (ISIG) stay on so that Ctrl-C still ends the program.
    saved.keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    saved.keys.c_cc[VMIN] = 1;
    saved.keys.c_cc[VTIME] = 0;
    saved.haveModes = true;
    ::tcsetattr(kIn, TCSANOW, &saved.keys);
  }

  bool ShowsColours() const override { return colours_; }

  void SetCursorVisible(bool visible) override {
    if (isConsole_) Emit(visible ? "\x1b[?25h" : "\x1b[?25l");
  }

  ConsoleSize BufferSize() override {
    if (isConsole_ && resized) {
      resized = 0;
      const ConsoleSize now = ReadTerminalSize();
      at_.row = static_cast<std::int16_t>(std::clamp(at_.row + now.height - size_.height, 0, now.height - 1));
      size_ = now;
    }
    return size_;
  }

  ConsolePosition CursorPosition() override { return at_; }
  std::uint16_t CurrentAttribute() override { return 7; }

  void WriteCells(ConsolePosition at, const ConsoleCell* cells, std::size_t count) override {
    if (!isConsole_ || at.row < 0 || at.row >= size_.height || at.column < 0 || at.column >= size_.width) return;
    count = std::min(count, static_cast<std::size_t>(size_.width - at.column));
    std::string out;
    MoveTo(out, at);
    // With wrapping off, a character in the last column cannot push the
    // cursor to the next row or scroll the screen.
    out += "\x1b[?7l";
    for (std::size_t i = 0; i < count; ++i) {
      if (colours_ && cells[i].attribute != shownAttribute_) {
        AppendColours(out, cells[i].attribute);
        shownAttribute_ = cells[i].attribute;
      }
      AppendUtf8(out, Displayable(cells[i].character));
    }
    out += "\x1b[?7h";
    Emit(out);
  }

  void ScrollUp(int rows, std::uint16_t fillAttribute) override {
    if (!isConsole_ || rows <= 0) return;
    std::string out;
    MoveToRow(out, static_cast<std::int16_t>(size_.height - 1));
    if (colours_ && fillAttribute != shownAttribute_) {
      AppendColours(out, fillAttribute);
      shownAttribute_ = fillAttribute;
    }
    out.append(static_cast<std::size_t>(std::min(rows, static_cast<int>(size_.height))), '\n');
    Emit(out);
  }

  void Fill(ConsolePosition at, std::size_t count, wchar_t character, std::uint16_t attribute) override {
    const std::vector<ConsoleCell> cells(count, ConsoleCell{character, attribute});
    WriteCells(at, cells.data(), cells.size());
  }

  void SetCursorPosition(ConsolePosition at) override {
    if (!isConsole_ || at.row < 0 || at.column < 0) return;
    std::string out;
    MoveTo(out, at);
    Emit(out);
  }

  void FlushInput() override {
    if (inputIsTerminal_) ::tcflush(kIn, TCIFLUSH);
  }

  bool ReadInputEvent(InputEvent& event) override {
    // Keys from a file or pipe are not a person's answer.
    unsigned char byte = 0;
    if (!inputIsTerminal_ || !ReadByte(byte)) return false;
    event = InputEvent{true, false, 0, 0};
    if (byte == 0x1B) {
      // An escape sequence is a key without a character (arrows, function
      // keys); Escape alone is the escape character.
      bool sequence = false;
      for (unsigned char rest = 0; ByteArrivesSoon() && ReadByte(rest);) sequence = true;
      event.character = sequence ? 0 : 0x1B;
      return true;
    }
    std::string bytes(1, static_cast<char>(byte));
    const int continuation = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    for (int i = 0; i < continuation && ReadByte(byte); ++i) bytes += static_cast<char>(byte);
    const std::wstring decoded = FromNative(bytes);
    event.character = decoded.size() == 1 ? decoded[0] : 0;
    return true;
  }

  void WritePlainText(const std::wstring& text) override {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t ch : text) {
      // Lines end in a line feed alone, as other tools reading a pipe expect.
      if (ch == L'\r') continue;
      const bool lineLayout = ch == L'\n' || ch == L'\t';
      AppendUtf8(out, lineLayout ? static_cast<char32_t>(ch) : Displayable(ch));
    }
    WriteAll(out.data(), out.size());
  }

 private:
  // Rows relative to the known cursor row; the column absolutely.
  void MoveTo(std::string& out, ConsolePosition at) {
    MoveToRow(out, at.row);
    out += "\x1b[" + std::to_string(at.column + 1) + 'G';
  }

  void MoveToRow(std::string& out, std::int16_t row) {
    if (row < at_.row) out += "\x1b[" + std::to_string(at_.row - row) + 'A';
    if (row > at_.row) out += "\x1b[" + std::to_string(row - at_.row) + 'B';
    at_.row = row;
  }

  void Emit(const std::string& out) { WriteAll(out.data(), out.size()); }

  const bool isConsole_;
  const bool inputIsTerminal_;
  const bool colours_;
  ConsoleSize size_;
  ConsolePosition at_;
  std::uint16_t shownAttribute_ = kNoAttribute;
};

}  // namespace

std::unique_ptr<IConsole> OpenStandardConsole() { return std::make_unique<TerminalConsole>(); }

}  // namespace platform

// Draws on the real console what the terminal tests look at: a progress line
// redrawn while output goes on below it, a text holding raw control
// characters, and with the argument "wait" a prompt that waits for a key.
#include <string>

#include "console/console_handler.h"
#include "console/progress_line.h"
#include "log/loggable_items.h"
#include "platform/interrupt.h"

int main(int argc, char** argv) {
  platform::HandleInterrupts();
  console << L"first line\r\n";
  ProgressLine progress(L"Cleaning [demo]");
  progress.SetPercent(0);
  console << ConsoleColor(12) << L"below the progress line" << ConsoleColor(7) << L"\r\n";
  progress.SetPercent(50);
  console << L"raw \x1b[31mred\x07 text\r\n";
  console << ConsoleColor(14) << L"warning" << ConsoleColor(11) << L" info" << ConsoleColor(7) << L"\r\n";
  progress.MarkDone();
  if (argc > 1 && std::string(argv[1]) == "wait") {
    try {
      console.ShowPrompt(L"Waiting", L"Press a key", PromptKind::PressAnyKey, PromptStyle::Info);
    } catch (const platform::Interrupted& interrupt) {
      return 128 + interrupt.Signal();
    }
  }
  console << L"end\r\n";
  return 0;
}

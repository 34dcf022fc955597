// Prompt boxes and the key reader of the console handler.
#include <cstdint>

#include "console/console_handler.h"
#include "platform/interrupt.h"
#include "platform/text.h"

namespace {
struct BoxColours {
  std::uint16_t background;
  std::uint16_t title;
};

BoxColours ColoursOf(PromptStyle style) {
  switch (style) {
    case PromptStyle::Success: return {1, 10};
    case PromptStyle::Warning: return {1, 14};
    case PromptStyle::Error: return {4, 14};
    case PromptStyle::Info: break;
  }
  return {1, 11};
}

// Releases of these modifier keys do not answer; the releases of Alt, right
// Shift and right Control do.
bool IsIgnoredModifier(std::uint16_t virtualKey) {
  switch (virtualKey) {
    case 0x10: case 0x11: case 0xA0: case 0xA2: case 0xA4: case 0xA5: return true;
    default: return false;
  }
}
}  // namespace

bool ConsoleHandler::NextKey(wchar_t& character) {
  character = 0;
  screen_->FlushInput();
  platform::InputEvent event;
  for (;;) {
    if (!screen_->ReadInputEvent(event)) {
      // A wait cut short by an interrupt answers nothing: the run ends here.
      platform::StopIfInterrupted();
      return false;
    }
    if (!event.isKey || event.keyDown || IsIgnoredModifier(event.virtualKey)) continue;
    character = event.character;
    return true;
  }
}

wchar_t ConsoleHandler::ReadKey() {
  wchar_t character = 0;
  NextKey(character);
  return character;
}

bool ConsoleHandler::ShowPrompt(const std::wstring& title, const std::wstring& message, PromptKind kind,
                                PromptStyle style) {
  if (forced) return true;
  if (silent) return false;
  if (outputRedirected) {
    WriteText(title + L"\r\n");
    // Nobody can see the question, so nobody may have said Yes: an existing
    // file stays. Only the closing notice keeps its plain Yes.
    if (kind == PromptKind::YesNo) {
      WriteText(message + L" [NO]\r\n");
      return false;
    }
    WriteText(message + L" [YES]\r\n");
    return true;
  }

  const BoxColours colours = ColoursOf(style);
  const auto bar = static_cast<std::uint16_t>(colours.background * 16 + colours.background);
  ConsoleLine titleRow = ReserveLine();
  ConsoleLine messageRow = ReserveLine();
  attribute = bar;
  titleRow.Fill(L' ');
  attribute = static_cast<std::uint16_t>(colours.background * 16 + colours.title);
  titleRow.WriteLeft(title);
  EndMirrorLine();
  attribute = bar;
  // The bar's filler only hides in its own colours.
  messageRow.Fill(screen_->ShowsColours() ? L'_' : L' ');
  attribute = static_cast<std::uint16_t>(colours.background * 16 + 15);
  messageRow.WriteLeft(message);

  wchar_t answer = 0;
  if (kind == PromptKind::YesNo) {
    messageRow.WriteRight(L" [Yes / No] ");
    while (answer != L'y' && answer != L'n') {
      wchar_t key = 0;
      // Input that cannot be read would never give an answer: take the
      // cautious one instead of asking forever.
      if (!NextKey(key)) key = L'n';
      answer = platform::LowerAscii(key);
    }
  } else if (kind == PromptKind::PressAnyKey) {
    messageRow.WriteRight(L" [Press Any Key] ");
    ReadKey();
  }
  EndMirrorLine();

  attribute = 7;
  titleRow.Fill(L' ');
  titleRow.WriteLeft(title);
  EndMirrorLine();
  messageRow.Fill(L' ');
  bool result = false;
  if (kind == PromptKind::YesNo) {
    result = answer == L'y';
    attribute = result ? 10 : 12;
    messageRow.WriteLeft(message);
    messageRow.WriteRight(result ? L" [Yes] " : L" [No] ");
    attribute = 7;
  } else if (kind == PromptKind::PressAnyKey) {
    messageRow.WriteLeft(message);
    messageRow.WriteRight(L" [Ok] ");
  }
  EndMirrorLine();
  ReserveLine();
  return result;
}

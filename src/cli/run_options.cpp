/*
 * Reads the standard mode switches from the command line into a RunOptions record, prints a
 * warning for each mode set, and prints the usage text. The kModeSwitches table drives all three
 * steps, so an entry added there is parsed, warned about and listed in the same place.
 * ParseStandardOptions resets the flags but appends leftover arguments to the record's list
 * without clearing it first.
 */
#include "cli/run_options.h"

#include <array>

#include "app/module_name.h"
#include "cleaner/cleaner_interfaces.h"
#include "console/report.h"
#include "log/printable.h"
#include "platform/command_line.h"
#include "platform/text.h"

namespace {

struct ModeSwitch {
  wchar_t letter;
  RunFlags flag;
  const wchar_t* warning;
  const wchar_t* usage;
};

// In the order their warnings and usage lines are printed.
constexpr std::array<ModeSwitch, 4> kModeSwitches = {{
    {L's', SilentMode, L"SilentMode Enabled", L"  /s - Silent mode."},
    {L'f', ForcedMode, L"ForcedMode Enabled", L"  /f - Forced clean."},
    {L'd', DebugMode, L"DebugMode Enabled", L"  /d - Debug mode."},
    {L'n', NoCleaningMode, L"NoCleaningMode Enabled", L"  /n - Only list files for cleaning (don't clean)."},
}};

}  // namespace

RunOptions& GetRunOptions() {
  static RunOptions options;
  return options;
}

bool ParseStandardOptions(RunOptions& options, const std::vector<std::wstring>& arguments) {
  // Only the flags are reset. Arguments from an earlier call stay in the list, so parsing twice
  // into one record repeats the leftovers.
  options.flags = 0;
  bool usageAsked = false;
  // With only the program name given, the function prints nothing and reports no usage request.
  if (arguments.size() <= 1) return false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (argument == kEndOfSwitches) {
      // The range starts at i, so "--" itself goes into the list ahead of every later argument.
      options.arguments.insert(options.arguments.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i),
                               arguments.end());
      break;
    }
    if (!platform::IsSwitchArgument(argument)) {
      options.arguments.push_back(argument);
      continue;
    }
    // A switch with no second character gets the letter L'\0'. That matches no table entry, so the
    // argument stays in the list.
    const wchar_t letter = argument.size() > 1 ? platform::LowerAscii(argument[1]) : L'\0';
    bool consumed = false;
    // There is no break, so every entry with this letter applies. The letters are distinct, so in
    // practice this sets one flag.
    for (const ModeSwitch& mode : kModeSwitches) {
      if (mode.letter == letter) {
        options.flags |= mode.flag;
        consumed = true;
      }
    }
    if (consumed) continue;
    // "--help" has '-' as its second character, so it needs its own comparison to count as "-h".
    if (letter == L'h' || letter == L'?' || argument == L"--help") usageAsked = true;
    options.arguments.push_back(argument);
  }
  // Warnings follow table order, not command-line order. For example, "/n /s" prints the
  // SilentMode warning before the NoCleaningMode one.
  if (options.flags != 0) {
    ReportRule();
    for (const ModeSwitch& mode : kModeSwitches) {
      if (options.flags & mode.flag) ReportSettingWarning(mode.warning);
    }
    ReportRule();
    ReportBlankLine();
  }
  return usageAsked;
}

void ShowUsage(ICustomArgumentParser& parser) {
  ReportBlankLine();
  Report(Severity::Plain, L"Usage:");
  Report(Severity::Plain, Printable(ModuleFileName()) + L" [options] <filename(s) or directory name(s)>");
  ReportBlankLine();
  Report(Severity::Plain, L"Options:");
  for (const ModeSwitch& mode : kModeSwitches) Report(Severity::Plain, mode.usage);
  Report(Severity::Plain, L"  /h or /? - Show usage.");
  ReportBlankLine();
  parser.PrintUsage();
  ReportBlankLine();
}

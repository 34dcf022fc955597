#pragma once
// The standard switches of every run and the usage text.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

class ICustomArgumentParser;

enum RunFlags : std::uint32_t { SilentMode = 1, ForcedMode = 2, DebugMode = 4, NoCleaningMode = 8 };

struct RunOptions {
  std::uint32_t flags = 0;
  // Arguments the standard parser left, in command-line order: the cleaner's
  // switches first take theirs out, what remains are the targets.
  std::list<std::wstring> arguments;
};

// The argument after which every argument is a target.
inline constexpr const wchar_t* kEndOfSwitches = L"--";

// The process-wide record, created on first use.
RunOptions& GetRunOptions();

// Fills `options` from the arguments (index 0, the program, is not looked at),
// prints the mode warnings, and returns true when the usage text was asked for.
// A switch is "-" or "/" and a letter (upper or lower case): "s", "f", "d" and
// "n" set their flag and are consumed; "h" and "?" ask for the usage text and,
// like every switch not known here, stay in the list for the cleaner. Only
// the first letter counts ("-silent" is "-s"). On POSIX a "/" word is a switch
// only when it has exactly two characters, since paths start with "/" too;
// "--help" asks for the usage text as "-h" does. "--" ends the switches: it
// stays in the list, followed by every later argument as it is, so that the
// cleaner's parser stops there too and takes it out.
bool ParseStandardOptions(RunOptions& options, const std::vector<std::wstring>& arguments);

// The usage text, with the cleaner's own lines.
void ShowUsage(ICustomArgumentParser& parser);

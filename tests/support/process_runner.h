#pragma once
// Runs the built cleaner as a real process.
#include <filesystem>
#include <string>
#include <vector>

struct ProcessResult {
  int exitCode = -1;       // -1 when the process did not exit normally
  int signal = 0;          // the signal that ended it, if any
  std::string output;      // standard output and standard error together
};

struct ProcessOptions {
  std::filesystem::path workingDirectory;
  std::filesystem::path executable;  // defaults to the built cleaner
  std::vector<std::string> prefix;   // e.g. {"setpriv", "--reuid=nobody", ...}
  std::string input;                 // standard input; /dev/null when empty
};

ProcessResult RunProcess(const std::vector<std::string>& arguments, const ProcessOptions& options);
// Starts `command` (the program first, looked up on PATH) in `workingDirectory`
// (the current one when empty), its input and output on the null device, and
// returns at once with its process id for the caller to signal and wait for.
int StartProcess(const std::vector<std::string>& command, const std::filesystem::path& workingDirectory = {});
// The path of the cleaner built with these tests.
std::filesystem::path CleanerExecutable();
// The one run log a run left in `directory` (empty path when there is none or several).
std::filesystem::path FindRunLog(const std::filesystem::path& directory);

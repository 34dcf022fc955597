/*
 * Runs programs for tests through fork and exec. RunProcess runs the cleaner, or another
 * executable, to completion: it feeds optional input and gathers standard output and error through
 * one pipe. StartProcess leaves a child running for the caller to manage. CleanerExecutable finds
 * the program under test, and FindRunLog picks out the single log file a run wrote.
 */
#include "support/process_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

// Looks first for a compile-time definition, then for the environment variable, then for a file
// beside the running test binary, found through /proc/self/exe.
std::filesystem::path CleanerExecutable() {
#ifdef VAULTMOTH_CLEANER_EXE
  return VAULTMOTH_CLEANER_EXE;
#else
  // This helper library is built without the test binaries' definitions; the
  // test binaries sit beside the program in the build directory.
  if (const char* path = std::getenv("VAULTMOTH_CLEANER_EXE")) return path;
  const std::filesystem::path beside = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vaultmoth-cleaner";
  if (!std::filesystem::exists(beside)) throw std::runtime_error("cannot find the built vaultmoth-cleaner");
  return beside;
#endif
}

ProcessResult RunProcess(const std::vector<std::string>& arguments, const ProcessOptions& options) {
  std::vector<std::string> argv = options.prefix;
  // The prefix comes before the program, so a wrapper command runs it; an empty executable option
  // means the cleaner.
  argv.push_back((options.executable.empty() ? CleanerExecutable() : options.executable).string());
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  int outPipe[2];
  int inPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(inPipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // In the child, standard output and error share one write end, so their text lands interleaved
  // in one string in the order it was written.
  if (pid == 0) {
    ::dup2(outPipe[1], 1);
    ::dup2(outPipe[1], 2);
    // With no input the child reads the null device, so a program that reads standard input gets
    // end of file instead of waiting.
    if (options.input.empty()) {
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
    } else {
      ::dup2(inPipe[0], 0);
    }
    ::close(outPipe[0]);
    ::close(inPipe[1]);
    // Exit status 127 marks a failed chdir or exec; the parent sees it as an ordinary exitCode of
    // 127.
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) ::_exit(127);
    std::vector<char*> raw;
    // execvp takes non-const char pointers, which is why argv is a copy whose strings give data()
    // pointers.
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execvp(raw[0], raw.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(inPipe[0]);
  // The input goes out in one write before any output is read, and the write end is then closed so
  // the child sees end of file.
  if (!options.input.empty()) {
    const ssize_t ignored = ::write(inPipe[1], options.input.data(), options.input.size());
    (void)ignored;
  }
  ::close(inPipe[1]);
  ProcessResult result;
  char buffer[4096];
  // The read loop ends only when every holder of the write end has closed it. The parent closed
  // its copy above, so the loop waits for the child and any process that inherited the pipe.
  for (ssize_t n; (n = ::read(outPipe[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, static_cast<std::size_t>(n));
  ::close(outPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // exitCode stays -1 and signal stays 0 unless the matching status test holds.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

int StartProcess(const std::vector<std::string>& command, const std::filesystem::path& workingDirectory) {
  const pid_t child = ::fork();
  // The parent gets the child's id back at once; a failed fork returns -1 to the caller.
  if (child != 0) return child;
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(null, 2);
  // As in RunProcess, a failed chdir or exec ends the child with status 127.
  if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) ::_exit(127);
  std::vector<std::string> argv = command;
  std::vector<char*> raw;
  for (std::string& part : argv) raw.push_back(part.data());
  raw.push_back(nullptr);
  ::execvp(raw[0], raw.data());
  ::_exit(127);
}

std::filesystem::path FindRunLog(const std::filesystem::path& directory) {
  std::filesystem::path found;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().extension() == ".log") {
      // A second .log file makes the answer ambiguous, so an empty path comes back at once,
      // whatever the directory order.
      if (!found.empty()) return {};
      found = entry.path();
    }
  }
  return found;
}

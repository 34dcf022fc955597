#pragma once
// Runs a program on a pseudo terminal of 80x24, so that its prompts wait for
// keys: a test can change files while the program waits, then answer.
#include <filesystem>
#include <string>
#include <vector>

class TerminalSession {
 public:
  TerminalSession(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                  const std::filesystem::path& workingDirectory);
  // Kills the program if it is still running.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Waits (at most 30 seconds) until the output since the last call shows
  // `text`; false when it does not, or the program ended first.
  bool WaitFor(const std::string& text);
  // What the program wrote up to the text last waited for.
  const std::string& Seen() const { return seen_; }
  void Type(const std::string& keys);
  // Types `key` again and again (a prompt drops keys typed before it reads)
  // until the output shows `reply`; false after 30 seconds.
  bool Answer(const std::string& key, const std::string& reply);
  // Waits (at most 30 seconds) for the program's end; its exit code, or -1.
  int Finish();

 private:
  bool ReadSome(int timeoutMs);

  int master_ = -1;
  int pid_ = -1;
  std::string pending_;
  std::string seen_;
};

/*
 * Starts a program on a pseudo terminal with forkpty and talks to it through the master
 * descriptor. ReadSome is the only reader: it polls the master and appends output to pending_.
 * WaitFor and Answer search pending_ and move everything up to and including a match into seen_,
 * so each search starts after the previous match. Finish reaps the child, and the destructor kills
 * the child if it has not been reaped.
 */
#include "support/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

TerminalSession::TerminalSession(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                 const std::filesystem::path& workingDirectory) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  // In the child, forkpty returns 0 and the terminal becomes standard input, output and error. In
  // the parent it returns the child's pid and sets master_.
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    // Exit code 127 means the program never started, whether chdir or execv failed.
    if (::chdir(workingDirectory.c_str()) != 0) ::_exit(127);
    ::setenv("TERM", "xterm", 1);
    std::vector<char*> argv{const_cast<char*>(executable.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(executable.c_str(), argv.data());
    ::_exit(127);
  }
}

TerminalSession::~TerminalSession() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

bool TerminalSession::ReadSome(int timeoutMs) {
  pollfd fd{master_, POLLIN, 0};
  // A timeout or a poll error counts as "still running", so callers keep looping until their own
  // deadline.
  if (::poll(&fd, 1, timeoutMs) <= 0) return true;
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;  // the terminal closed: the program ended
  pending_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool TerminalSession::WaitFor(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::size_t at = pending_.find(text);
    if (at != std::string::npos) {
      // Consuming up to the end of the match means a later WaitFor for the same text needs a new
      // occurrence.
      seen_ += pending_.substr(0, at + text.size());
      pending_.erase(0, at + text.size());
      return true;
    }
    // master_ stays -1 only when forkpty failed. Each read waits at most 100 ms, so the deadline
    // is checked often.
    if (master_ < 0 || !ReadSome(100)) return false;
  }
  return false;
}

void TerminalSession::Type(const std::string& keys) {
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
}

bool TerminalSession::Answer(const std::string& key, const std::string& reply) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    // The key is sent again in each 200 ms round until the reply shows up.
    Type(key);
    const auto retry = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < retry) {
      const std::size_t at = pending_.find(reply);
      if (at != std::string::npos) {
        seen_ += pending_.substr(0, at + reply.size());
        pending_.erase(0, at + reply.size());
        return true;
      }
      // Reads of 50 ms fit several times into each 200 ms round.
      if (!ReadSome(50)) return false;
    }
  }
  return false;
}

int TerminalSession::Finish() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // Death by a signal gives -1, the same value as a timeout.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Keep the terminal drained and answer the closing prompt until it goes.
    if (ReadSome(100) && pending_.find("Cleaning Finished") != std::string::npos) Type(" ");
  }
  return -1;
}

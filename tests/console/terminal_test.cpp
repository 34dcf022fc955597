// The console on a real terminal: programs run inside a detached tmux
// session, whose screen and terminal settings are read back afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/cleaning_fixture.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace {

std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(" \n") + 1);
  return text;
}

// An 80x24 terminal running one shell script in `dir`, on a tmux server of
// its own that is ended with the object.
class TmuxTerminal {
 public:
  TmuxTerminal(const TempDir& dir, const std::string& script) : dir_(dir), socket_((dir / "tmux.sock").string()) {
    const std::filesystem::path path = dir / "run.sh";
    WriteBytes(path, "cd " + Quoted(dir.path().string()) + "\n" + script + "\ntouch done\nexec sleep 120\n");
    Tmux("new-session -d -x 80 -y 24 " + Quoted("sh " + path.string()));
  }
  ~TmuxTerminal() { Tmux("kill-server"); }

  std::string Tmux(const std::string& arguments) const {
    return Run("tmux -S " + Quoted(socket_) + " " + arguments + " 2>&1");
  }
  std::string Screen() const { return Tmux("capture-pane -p"); }
  std::string ColouredScreen() const { return Tmux("capture-pane -e -p"); }
  bool CursorVisible() const { return Trimmed(Tmux("display-message -p '#{cursor_flag}'")) == "1"; }

  // Waits (at most 30 seconds) until the screen shows `text`.
  bool WaitForScreen(const std::string& text) const {
    return WaitUntil([&] { return Screen().find(text) != std::string::npos; });
  }
  bool WaitForScript() const {
    return WaitUntil([&] { return std::filesystem::exists(dir_ / "done"); });
  }

 private:
  template <typename Check>
  static bool WaitUntil(Check check) {
    for (int i = 0; i < 300; ++i) {
      if (check()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  const TempDir& dir_;
  std::string socket_;
};

// Terminal settings before and after the program, and its exit status. The
// shell catches Ctrl-C (rather than ignoring it, which the program would
// inherit) so that it outlives an interrupted program.
const char* const kRecordSettings =
    "trap : INT\nstty -g > before\n%s\necho $? > status\nstty -g > after\nprintf 'AFTER\\n'";

std::string RecordingScript(const std::string& command) {
  char script[1024];
  std::snprintf(script, sizeof script, kRecordSettings, command.c_str());
  return script;
}

std::string DemoExecutable() { return VAULTMOTH_CONSOLE_DEMO; }
std::string Cleaner() { return VAULTMOTH_CLEANER_EXE; }

class TerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed; the real-terminal checks need it (apt-get install tmux)";
  }
  TempDir dir_;
};

TEST_F(TerminalTest, CleanerLeavesTerminalAsItFoundIt) {
  TmuxTerminal terminal(dir_, RecordingScript(Quoted(Cleaner())));
  ASSERT_TRUE(terminal.WaitForScript()) << terminal.Screen();
  EXPECT_EQ(Trimmed(ReadBytes(dir_ / "status")), "1");
  EXPECT_EQ(ReadBytes(dir_ / "before"), ReadBytes(dir_ / "after"));
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_NE(terminal.Screen().find("Usage:"), std::string::npos) << terminal.Screen();
}

TEST_F(TerminalTest, InterruptedPromptRestoresTerminal) {
  TmuxTerminal terminal(dir_, RecordingScript(Quoted(DemoExecutable()) + " wait"));
  ASSERT_TRUE(terminal.WaitForScreen("[Press Any Key]")) << terminal.Screen();
  EXPECT_FALSE(terminal.CursorVisible());
  terminal.Tmux("send-keys C-c");
  ASSERT_TRUE(terminal.WaitForScript()) << terminal.Screen();
  EXPECT_EQ(Trimmed(ReadBytes(dir_ / "status")), "130");  // ended by SIGINT
  EXPECT_EQ(ReadBytes(dir_ / "before"), ReadBytes(dir_ / "after"));
  EXPECT_TRUE(terminal.CursorVisible());
  // Text after the program is in the terminal's own colours. Captured on its
  // own, a row in default colours carries no colour sequence.
  const std::vector<std::string> rows = Lines(terminal.Screen());
  std::size_t afterRow = 0;
  while (afterRow < rows.size() && rows[afterRow] != "AFTER") ++afterRow;
  ASSERT_LT(afterRow, rows.size()) << terminal.Screen();
  const std::string row = std::to_string(afterRow);
  EXPECT_EQ(Trimmed(terminal.Tmux("capture-pane -e -p -S " + row + " -E " + row)), "AFTER");
}

// The one line of a run that cannot create its log stays readable: the
// console must not move the cursor back over it on the way out.
TEST_F(TerminalTest, LogFailureMessageStaysReadable) {
  TmuxTerminal terminal(dir_, RecordingScript("chmod 755 .; setpriv --reuid=nobody --regid=nogroup --clear-groups " +
                                              Quoted(Cleaner()) + " /s /k 0 ."));
  ASSERT_TRUE(terminal.WaitForScript()) << terminal.Screen();
  const std::vector<std::string> rows = Lines(terminal.Screen());
  const auto message = std::find(rows.begin(), rows.end(), "Couldn't create logfile!");
  ASSERT_NE(message, rows.end()) << terminal.Screen();
  ASSERT_NE(message + 1, rows.end());
  EXPECT_EQ(message[1], "AFTER") << terminal.Screen();
}

// A single key, without Enter and without echo, answers the prompt.
TEST_F(TerminalTest, KeyAnswersPromptAtOnce) {
  TmuxTerminal terminal(dir_, RecordingScript(Quoted(DemoExecutable()) + " wait"));
  ASSERT_TRUE(terminal.WaitForScreen("[Press Any Key]")) << terminal.Screen();
  terminal.Tmux("send-keys q");
  ASSERT_TRUE(terminal.WaitForScript()) << terminal.Screen();
  EXPECT_EQ(Trimmed(ReadBytes(dir_ / "status")), "0");
  const std::string screen = terminal.Screen();
  EXPECT_NE(screen.find("Press a key" + std::string(63, ' ') + " [Ok]"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("[Press Any Key]"), std::string::npos) << screen;
  EXPECT_EQ(screen.find('q'), std::string::npos) << screen;
  EXPECT_EQ(ReadBytes(dir_ / "before"), ReadBytes(dir_ / "after"));
  EXPECT_TRUE(terminal.CursorVisible());
}

TEST_F(TerminalTest, ProgressLineIsRedrawnInPlace) {
  TmuxTerminal terminal(dir_, RecordingScript(Quoted(DemoExecutable())));
  ASSERT_TRUE(terminal.WaitForScript()) << terminal.Screen();
  const std::vector<std::string> rows = Lines(terminal.Screen());
  std::vector<std::size_t> progressRows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].find("Cleaning [demo]") != std::string::npos) progressRows.push_back(i);
  }
  ASSERT_EQ(progressRows.size(), 1u) << terminal.Screen();
  const std::string& row = rows[progressRows[0]];
  EXPECT_EQ(row.rfind("Cleaning [demo]", 0), 0u) << row;
  EXPECT_EQ(row.size(), 79u) << row;  // " [Done] " ends in column 80; capture drops its trailing blank
  EXPECT_EQ(row.substr(72), " [Done]");
  EXPECT_EQ(rows[progressRows[0] - 1], "first line");
  EXPECT_EQ(rows[progressRows[0] + 1], "below the progress line");
  EXPECT_EQ(terminal.Screen().find('%'), std::string::npos) << terminal.Screen();
  // A control character in drawn text shows as "?" and starts no sequence.
  EXPECT_EQ(rows[progressRows[0] + 2], "raw ?[31mred? text");
  const std::string coloured = terminal.ColouredScreen();
  EXPECT_NE(coloured.find("\x1b[92m [Done]"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[91mbelow the progress line"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[93mwarning\x1b[96m info"), std::string::npos) << coloured;
  EXPECT_EQ(coloured.find("\x1b[31mred"), std::string::npos) << coloured;
  EXPECT_EQ(Trimmed(ReadBytes(dir_ / "status")), "0");
  EXPECT_EQ(ReadBytes(dir_ / "before"), ReadBytes(dir_ / "after"));
  EXPECT_TRUE(terminal.CursorVisible());
}

// NO_COLOR: no colour at all, while redraws and single-key answers still work.
TEST_F(TerminalTest, NoColorLeavesColoursOut) {
  TmuxTerminal terminal(dir_, RecordingScript("NO_COLOR=1 " + Quoted(DemoExecutable()) + " wait"));
  ASSERT_TRUE(terminal.WaitForScreen("[Press Any Key]")) << terminal.Screen();
  const std::string coloured = terminal.ColouredScreen();
  for (const char* colour : {"\x1b[3", "\x1b[4", "\x1b[9", "\x1b[10"}) {
    EXPECT_EQ(coloured.find(colour), std::string::npos) << coloured;
  }
  EXPECT_EQ(coloured.find('_'), std::string::npos) << "the prompt bar's filler shows without its colours";
  terminal.Tmux("send-keys q");
  ASSERT_TRUE(terminal.WaitForScript()) << terminal.Screen();
  const std::string screen = terminal.Screen();
  EXPECT_NE(screen.find("Press a key" + std::string(63, ' ') + " [Ok]"), std::string::npos) << screen;
  const std::vector<std::string> rows = Lines(screen);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const std::string& row) { return row.rfind("Cleaning [demo]", 0) == 0; }),
            1);
}

// An interactive shell, for job control.
class ShellTerminal : public TmuxTerminal {
 public:
  explicit ShellTerminal(const TempDir& dir) : TmuxTerminal(dir, "PS1='ready> ' exec bash --norc --noprofile -i") {}
  void Command(const std::string& line) const { Tmux("send-keys " + Quoted(line) + " Enter"); }
};

// A background job must neither be stopped by the terminal nor touch it.
TEST_F(TerminalTest, CleanerRunsAsABackgroundJob) {
  const std::filesystem::path cleaner = dir_ / "vmc";
  std::filesystem::copy_file(Cleaner(), cleaner);
  std::filesystem::create_directory(dir_ / "data");
  WriteBytes(dir_ / "data" / "note.txt", "a note to clean");
  ASSERT_EQ(RunProcess({"encrypt", KeyList().string(), "0", (dir_ / "data" / "note.txt").string(),
                        (dir_ / "data" / "note.txt").string()},
                       {dir_.path(), KeytoolExecutable(), {}, {}})
                .exitCode,
            0);
  std::filesystem::remove(dir_ / "data" / "note.txt");
  ShellTerminal terminal(dir_);
  ASSERT_TRUE(terminal.WaitForScreen("ready>")) << terminal.Screen();
  terminal.Command("./vmc /s /k 0 data & wait $!; echo $? > status; touch done");
  ASSERT_TRUE(terminal.WaitForScript()) << terminal.Screen();
  EXPECT_EQ(Trimmed(ReadBytes(dir_ / "status")), "0") << terminal.Screen();
  EXPECT_EQ(ReadBytes(dir_ / "data" / "note.txt"), "a note to clean");
}

// Ctrl-Z, then fg: the prompt still takes a single key.
TEST_F(TerminalTest, PromptTakesSingleKeysAfterStopAndContinue) {
  ShellTerminal terminal(dir_);
  ASSERT_TRUE(terminal.WaitForScreen("ready>")) << terminal.Screen();
  terminal.Command(Quoted(DemoExecutable()) + " wait; touch done");
  ASSERT_TRUE(terminal.WaitForScreen("[Press Any Key]")) << terminal.Screen();
  terminal.Tmux("send-keys C-z");
  ASSERT_TRUE(terminal.WaitForScreen("Stopped")) << terminal.Screen();
  EXPECT_TRUE(terminal.CursorVisible()) << "the shell got its cursor back";
  terminal.Command("fg");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  terminal.Tmux("send-keys q");
  EXPECT_TRUE(terminal.WaitForScreen("[Ok]")) << terminal.Screen();
}

// Needs no terminal: output to a pipe is plain text.
TEST(PipedOutputTest, HoldsNoEscapeSequences) {
  TempDir dir;
  const ProcessResult cleaner = RunProcess({}, {dir.path(), Cleaner(), {}, {}});
  EXPECT_EQ(cleaner.exitCode, 1);
  EXPECT_NE(cleaner.output.find("Usage:"), std::string::npos);
  EXPECT_EQ(cleaner.output.find('\x1b'), std::string::npos) << cleaner.output;

  const ProcessResult demo = RunProcess({"wait"}, {dir.path(), DemoExecutable(), {}, {}});
  EXPECT_EQ(demo.exitCode, 0);
  EXPECT_EQ(demo.output.find('\x1b'), std::string::npos) << demo.output;
  EXPECT_EQ(demo.output.find('\x07'), std::string::npos) << demo.output;
  EXPECT_EQ(demo.output,
            "first line\nbelow the progress line\nraw ?[31mred? text\nwarning info\n"
            "Cleaning [demo] [Done] \nWaiting\nPress a key [YES]\nend\n");
}

}  // namespace

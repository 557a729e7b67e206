#include "terminal/Tmux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

#include "process/RunProgram.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto PollEvery = std::chrono::milliseconds(25);

// The server and its panes get this environment and nothing of ours; the
// server's socket lives in the scratch directory and goes with it.
std::vector<std::string> TmuxEnvironment(const std::string& dir) {
  return {"LANG=C.UTF-8", "HOME=" + dir, "TMUX_TMPDIR=" + dir, "SHELL=/bin/sh", "TERM=xterm-256color"};
}

std::string RunTmux(const TmuxGame& game, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"tmux", "-L", game.Socket};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const ProgramRun run = RunProgram(command, TmuxEnvironment(game.Dir), "", 20);
  if (run.ExitStatus != 0) {
    throw std::runtime_error("tmux " + arguments.front() + " failed: " + run.Output);
  }
  return run.Output;
}

}  // namespace

std::string NormalisedScreen(const std::string& screen) {
  std::vector<std::string> rows;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t end = screen.find('\n', pos);
    std::string row = screen.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    while (!row.empty() && row.back() == ' ') {
      row.pop_back();
    }
    rows.push_back(row);
    if (end == std::string::npos) {
      break;
    }
    pos = end + 1;
  }
  while (!rows.empty() && rows.back().empty()) {
    rows.pop_back();
  }
  std::string joined;
  for (const std::string& row : rows) {
    joined += row + "\n";
  }
  return joined;
}

namespace {

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

// Lets the pane's script go on: it waits reading this FIFO.
void OpenTheGate(const std::string& fifo) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      const ssize_t written = write(fd, "\n", 1);
      close(fd);
      if (written == 1) {
        return;
      }
    } else if (errno != ENXIO || Clock::now() > deadline) {
      throw std::runtime_error("the pane's script never waited at its gate");
    }
    std::this_thread::sleep_for(PollEvery);
  }
}

}  // namespace

std::optional<std::string> MissingTerminalTools() {
  if (!ProgramExists("tmux")) {
    return "tmux is not installed (Debian package tmux)";
  }
  return std::nullopt;
}

TmuxGame StartGameInTmux(const TmuxLaunch& launch) {
  static int started = 0;
  std::string dirTemplate = (std::filesystem::temp_directory_path() / "ninerooms-tmux-XXXXXX").string();
  if (mkdtemp(dirTemplate.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  TmuxGame game;
  game.Dir = dirTemplate;
  game.Socket = "ninerooms-" + std::to_string(getpid()) + "-" + std::to_string(++started);
  const std::string gate = game.Dir + "/gate";
  if (mkfifo(gate.c_str(), 0600) != 0) {
    throw std::runtime_error("mkfifo failed");
  }

  WriteFile(game.Dir + "/tmux.conf", "set -g default-size " + std::to_string(ScreenColumns) + "x" +
                                         std::to_string(ScreenRows) +
                                         "\n"
                                         "set -g status off\n"
                                         "set -g default-terminal screen\n"
                                         "set -g history-limit 2000\n"
                                         "set -g default-shell /bin/sh\n");
  // The game runs as the shell's foreground command. The shell outlives a
  // signal that ends the game (Ctrl-C reaches both), so it can report the
  // status and take the terminal's settings afterwards.
  std::string term;
  if (launch.Term != nullptr) {
    term = *launch.Term == '\0' ? "-u TERM " : "TERM=" + Quoted(launch.Term) + " ";
  }
  std::string input;
  if (launch.Script != nullptr) {
    WriteFile(game.Dir + "/script", launch.Script);
    input = " < \"$0/script\"";
  }
  // The game's own seed stands in for the clock: a faketime wrapper killed
  // with the pane would leave its semaphore behind for a later one to trip on.
  const std::string seed = launch.PinnedClock ? "--seed 1767225600 " : "";
  const std::string run = "exec env -u LC_ALL -u LC_CTYPE " + term + "NINEROOMS_HOOK_DIR=\"$0\" LANG=" + launch.Locale +
                          " " + Quoted(launch.Executable) + " " + seed + launch.Arguments + input;
  WriteFile(game.Dir + "/play.sh",
            "trap : INT\n"
            "export TZ=UTC\n"
            "ulimit -c 0\n"
            "D=" +
                Quoted(game.Dir) +
                "\n"
                "stty -g > \"$D/before\"\n"
                "read go < \"$D/gate\"\n" +
                launch.Before + "\n" + (launch.JobControl ? "set -m\n" : "") + "sh -c 'echo $$ > \"$0/pid\"; " + run +
                "' \"$D\"\n" +
                "s=$?\n"
                "if [ \"$s\" = 148 ]; then\n"
                "  stty -g > \"$D/stopped\"\n"
                "  read go < \"$D/gate\"\n" +
                // The gate again: opened while the last opener of the
                // gate may still hold it, a read can find its end and no
                // line, so it waits for one.
                (launch.BackgroundFirst ? "  bg > /dev/null\n"
                                          "  echo > \"$D/backgrounded\"\n"
                                          "  until read go < \"$D/gate\"; do :; done\n"
                                        : "") +
                "  fg > /dev/null\n"
                "  s=$?\n"
                "fi\n"
                "stty -g > \"$D/after\"\n"
                "echo $s > \"$D/status.new\"\n"
                "mv \"$D/status.new\" \"$D/status\"\n"
                "exec sleep 3600\n");

  std::vector<std::string> command = {"tmux",
                                      "-L",
                                      game.Socket,
                                      "-u",
                                      "-f",
                                      game.Dir + "/tmux.conf",
                                      "new-session",
                                      "-d",
                                      "-x",
                                      std::to_string(ScreenColumns),
                                      "-y",
                                      std::to_string(ScreenRows),
                                      "sh " + Quoted(game.Dir + "/play.sh")};
  const ProgramRun server = RunProgram(command, TmuxEnvironment(game.Dir), "", 20);
  if (server.ExitStatus != 0) {
    throw std::runtime_error("tmux new-session failed: " + server.Output);
  }
  if (launch.RecordBytes) {
    RunTmux(game, {"pipe-pane", "-O", "cat > " + Quoted(game.Dir + "/bytes")});
  }
  OpenTheGate(gate);
  return game;
}

void StopTmux(const TmuxGame& game) {
  if (game.Socket.empty()) {
    return;
  }
  RunProgram({"tmux", "-L", game.Socket, "kill-server"}, TmuxEnvironment(game.Dir), "", 20);
  std::error_code ignored;
  std::filesystem::remove_all(game.Dir, ignored);
}

std::string CaptureScreen(const TmuxGame& game) { return NormalisedScreen(RunTmux(game, {"capture-pane", "-p"})); }

std::string CaptureHistoryAndScreen(const TmuxGame& game) {
  return NormalisedScreen(RunTmux(game, {"capture-pane", "-p", "-S", "-"}));
}

bool InAlternateScreen(const TmuxGame& game) {
  return RunTmux(game, {"display-message", "-p", "#{alternate_on}"}) == "1\n";
}

int HistoryRows(const TmuxGame& game) { return std::stoi(RunTmux(game, {"display-message", "-p", "#{history_size}"})); }

std::string CursorPosition(const TmuxGame& game) {
  std::string position = RunTmux(game, {"display-message", "-p", "#{cursor_x},#{cursor_y}"});
  while (!position.empty() && position.back() == '\n') {
    position.pop_back();
  }
  return position;
}

std::string WaitForScreen(const TmuxGame& game, const std::string& expected, std::chrono::milliseconds deadline) {
  const std::string wanted = NormalisedScreen(expected);
  const auto end = Clock::now() + deadline;
  std::string screen;
  for (;;) {
    screen = CaptureScreen(game);
    if (screen == wanted || Clock::now() > end) {
      return screen;
    }
    std::this_thread::sleep_for(PollEvery);
  }
}

bool ScreenStaysFor(const TmuxGame& game, std::chrono::milliseconds period) {
  const std::string first = CaptureScreen(game);
  const auto end = Clock::now() + period;
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (CaptureScreen(game) != first) {
      return false;
    }
  }
  return true;
}

namespace {

// Polls the pane's terminal settings until `wanted` says yes or the
// deadline passes; returns its last answer.
bool PollTerminalSettings(const TmuxGame& game, const std::function<bool(const termios&)>& wanted,
                          std::chrono::milliseconds deadline) {
  std::string tty = RunTmux(game, {"display-message", "-p", "#{pane_tty}"});
  while (!tty.empty() && tty.back() == '\n') {
    tty.pop_back();
  }
  const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    throw std::runtime_error("cannot open " + tty);
  }
  const auto end = Clock::now() + deadline;
  bool answer = false;
  for (;;) {
    termios settings{};
    answer = tcgetattr(fd, &settings) == 0 && wanted(settings);
    if (answer || Clock::now() > end) {
      break;
    }
    std::this_thread::sleep_for(PollEvery);
  }
  close(fd);
  return answer;
}

}  // namespace

bool WaitUntilWaitingForKey(const TmuxGame& game, std::chrono::milliseconds deadline) {
  return PollTerminalSettings(
      game, [](const termios& settings) { return (settings.c_lflag & ICANON) == 0; }, deadline);
}

bool InLineMode(const TmuxGame& game) {
  return PollTerminalSettings(
      game, [](const termios& settings) { return (settings.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO); },
      std::chrono::milliseconds(0));
}

bool WaitForFile(const TmuxGame& game, const std::string& name, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  while (!FileExists(game.Dir + "/" + name)) {
    if (Clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(PollEvery);
  }
  return true;
}

void TypeLine(const TmuxGame& game, const std::string& text) {
  if (!text.empty()) {
    RunTmux(game, {"send-keys", "-l", text});
  }
  RunTmux(game, {"send-keys", "Enter"});
}

void PressKey(const TmuxGame& game, const std::string& key, bool literal) {
  if (literal) {
    RunTmux(game, {"send-keys", "-l", key});
  } else {
    RunTmux(game, {"send-keys", key});
  }
}

int GamePid(const TmuxGame& game) {
  const auto end = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    const std::string pid = FileExists(game.Dir + "/pid") ? ReadWholeFile(game.Dir + "/pid") : "";
    if (!pid.empty() && pid.back() == '\n') {
      return std::stoi(pid);
    }
    if (Clock::now() > end) {
      throw std::runtime_error("the game never started");
    }
    std::this_thread::sleep_for(PollEvery);
  }
}

std::optional<int> WaitForStatus(const TmuxGame& game, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  while (!FileExists(game.Dir + "/status")) {
    if (Clock::now() > end) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(PollEvery);
  }
  return std::stoi(ReadWholeFile(game.Dir + "/status"));
}

std::optional<std::string> TerminalWhileStopped(const TmuxGame& game, std::chrono::milliseconds deadline) {
  const std::string path = game.Dir + "/stopped";
  const auto end = Clock::now() + deadline;
  for (;;) {
    const std::string settings = FileExists(path) ? ReadWholeFile(path) : "";
    if (!settings.empty() && settings.back() == '\n') {
      return settings;
    }
    if (Clock::now() > end) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(PollEvery);
  }
}

void BringBackTheGame(const TmuxGame& game) { OpenTheGate(game.Dir + "/gate"); }

bool WaitUntilStopped(const TmuxGame& game, std::chrono::milliseconds deadline) {
  const std::string stat = "/proc/" + std::to_string(GamePid(game)) + "/stat";
  const auto end = Clock::now() + deadline;
  for (;;) {
    // The state follows the command name, which ends in the last ')'.
    const std::string text = FileExists(stat) ? ReadWholeFile(stat) : "";
    const std::size_t name = text.rfind(')');
    if (name != std::string::npos && text.compare(name + 1, 3, " T ") == 0) {
      return true;
    }
    if (Clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(PollEvery);
  }
}

std::string TerminalBefore(const TmuxGame& game) { return ReadWholeFile(game.Dir + "/before"); }
std::string TerminalAfter(const TmuxGame& game) { return ReadWholeFile(game.Dir + "/after"); }

std::string RecordedBytes(const TmuxGame& game, std::size_t size, std::chrono::milliseconds deadline) {
  const std::string path = game.Dir + "/bytes";
  const auto end = Clock::now() + deadline;
  for (;;) {
    const std::string bytes = FileExists(path) ? ReadWholeFile(path) : "";
    if (bytes.size() >= size || Clock::now() > end) {
      return bytes;
    }
    std::this_thread::sleep_for(PollEvery);
  }
}

/*
 * Runs a program in a pane of a private tmux server and reads back what the terminal shows.
 * StartGameInTmux builds a scratch directory, starts the server there and opens the gate that
 * holds the pane's script; the TmuxGame it returns names the server and directory for the calls
 * that follow. Screen reads and key presses are tmux commands sent through RunTmux, while process
 * id, exit status and saved terminal settings come back as files in the directory. Waiting is done
 * by polling up to a deadline. StopTmux comes last, since it removes both server and directory.
 */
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
#include <vector>

#include "process/RunProgram.h"
#include "terminal/Poll.h"

namespace {

constexpr auto TmuxTimeLimitSeconds = 20;

// The server and its panes get this environment and nothing of ours; the
// server's socket lives in the scratch directory and goes with it.
std::vector<std::string> TmuxEnvironment(const std::string& dir) {
  // TMUX_TMPDIR has to be the same for the server and for each later command: tmux looks for the
  // -L socket beneath it, so another value would miss the running server.
  return {"LANG=C.UTF-8", "HOME=" + dir, "TMUX_TMPDIR=" + dir, "SHELL=/bin/sh", "TERM=xterm-256color"};
}

// A non-zero exit throws, so callers can take the returned text as tmux's answer. `arguments` must
// not be empty, as the error message reads its first element.
std::string RunTmux(const TmuxGame& game, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"tmux", "-L", game.Socket};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const ProgramRun run = RunProgram(command, TmuxEnvironment(game.Dir), "", TmuxTimeLimitSeconds);
  if (run.ExitStatus != 0) {
    throw std::runtime_error("tmux " + arguments.front() + " failed: " + run.Output);
  }
  return run.Output;
}

}  // namespace

// Splits at LF, cuts spaces (not tabs) from each row's end, then drops empty rows from the bottom
// only. "a  \n\nb \n\n" gives the rows "a", "", "b", "", "" and returns "a\n\nb\n"; a blank screen
// returns "". Normalising twice changes nothing more, so expected and captured texts can both pass
// through here.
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

// A file that cannot be opened reads as empty text, not as an error.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Keeps the shell from splitting or expanding the text, which must not hold a single quote itself.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

// Lets the pane's script go on: it waits reading this FIFO. Opening it
// fails with ENXIO until the script is there.
void OpenTheGate(const std::string& fifo) {
  const bool opened = PollUntil(std::chrono::seconds(20), [&] {
    // Without O_NONBLOCK this open would block until a reader came, and the time limit would never
    // be looked at. ENXIO means no reader yet and leads to another try; other errors throw at
    // once.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
      if (errno != ENXIO) {
        throw std::runtime_error("cannot open the pane's gate");
      }
      return false;
    }
    const ssize_t written = write(fd, "\n", 1);
    // Closed before the result is judged, so a failed write leaves no descriptor open for the next
    // try.
    close(fd);
    return written == 1;
  });
  if (!opened) {
    throw std::runtime_error("the pane's script never waited at its gate");
  }
}

// The text of Dir/`name` once its line is whole (the shell may be writing
// it still); nothing before.
std::optional<std::string> CompleteFile(const TmuxGame& game, const std::string& name) {
  const std::string path = game.Dir + "/" + name;
  const std::string text = FileExists(path) ? ReadWholeFile(path) : "";
  // The final newline is the mark of a whole line: "47" might be the start of "4711\n". The
  // newline stays in the returned text.
  if (text.empty() || text.back() != '\n') {
    return std::nullopt;
  }
  return text;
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
  // mkdtemp overwrites the six X's in place, so afterwards the string holds the real directory
  // name.
  if (mkdtemp(dirTemplate.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  TmuxGame game;
  game.Dir = dirTemplate;
  // The process id keeps test processes running side by side apart, and the counter keeps games
  // within one process apart: the second game of process 4711 gets "ninerooms-4711-2".
  game.Socket = "ninerooms-" + std::to_string(getpid()) + "-" + std::to_string(++started);
  const std::string gate = game.Dir + "/gate";
  // The FIFO has to exist before OpenTheGate runs, which retries only while a reader is lacking
  // and throws when the file is missing.
  if (mkfifo(gate.c_str(), 0600) != 0) {
    throw std::runtime_error("mkfifo failed");
  }

  // The status line is off because it would take one of the window's rows from the pane. The
  // history limit also caps what HistoryRows can report.
  WriteFile(game.Dir + "/tmux.conf", "set -g default-size " + std::to_string(ScreenColumns) + "x" +
                                         std::to_string(ScreenRows) +
                                         "\n"
                                         "set -g status off\n"
                                         "set -g default-terminal screen\n"
                                         "set -g history-limit 2000\n"
                                         "set -g default-shell /bin/sh\n");
  if (launch.Script != nullptr) {
    WriteFile(game.Dir + "/script", launch.Script);
  }
  std::vector<std::string> environment = TmuxEnvironment(game.Dir);
  // Tests whether a seed is present, not its value, so seed 0 is still passed on. The trailing
  // space parts it from the other arguments: seed 7 with "--x" gives "--seed 7 --x".
  const std::string seed = launch.Seed ? "--seed " + std::to_string(*launch.Seed) + " " : "";
  environment.insert(
      environment.end(),
      {"NINEROOMS_GAME=" + launch.Executable, "NINEROOMS_ARGUMENTS=" + seed + launch.Arguments,
       "NINEROOMS_LOCALE=" + launch.Locale, "NINEROOMS_INPUT=" + std::string(launch.Script != nullptr ? "script" : ""),
       "NINEROOMS_BEFORE=" + launch.Before});
  if (launch.JobControl) {
    environment.emplace_back(launch.BackgroundFirst ? "NINEROOMS_JOBS=bg,fg" : "NINEROOMS_JOBS=fg");
  }
  // An empty Term still sets the variable, to nothing, which keeps "unset TERM" distinct from
  // nullptr, where the variable is absent.
  if (launch.Term != nullptr) {
    environment.push_back("NINEROOMS_TERM=" + std::string(launch.Term));
  }

  // The server starts with this environment, and its pane runs the script.
  const std::vector<std::string> command = {"tmux",        "-L",
                                            game.Socket,   "-u",
                                            "-f",          game.Dir + "/tmux.conf",
                                            "new-session", "-d",
                                            "-x",          std::to_string(ScreenColumns),
                                            "-y",          std::to_string(ScreenRows),
                                            "sh",          NINEROOMS_PANE_SCRIPT,
                                            game.Dir};
  // Not sent through RunTmux, because this command starts the server and needs the larger
  // environment and the config file. With -d the session stays detached, so the command returns
  // while the server runs on.
  const ProgramRun server = RunProgram(command, environment, "", TmuxTimeLimitSeconds);
  if (server.ExitStatus != 0) {
    throw std::runtime_error("tmux new-session failed: " + server.Output);
  }
  if (launch.RecordBytes) {
    RunTmux(game, {"pipe-pane", "-O", "cat > " + Quoted(game.Dir + "/bytes")});
  }
  OpenTheGate(gate);
  return game;
}

// The server is killed before the directory goes, since its socket lies in there. Failures of the
// kill command's exit status and of the removal are ignored, so a server that has already ended
// does no harm. A TmuxGame that was never started has an empty Socket and is left alone.
void StopTmux(const TmuxGame& game) {
  if (game.Socket.empty()) {
    return;
  }
  RunProgram({"tmux", "-L", game.Socket, "kill-server"}, TmuxEnvironment(game.Dir), "", TmuxTimeLimitSeconds);
  std::error_code ignored;
  std::filesystem::remove_all(game.Dir, ignored);
}

std::string CaptureScreen(const TmuxGame& game) { return NormalisedScreen(RunTmux(game, {"capture-pane", "-p"})); }

std::string CaptureHistoryAndScreen(const TmuxGame& game) {
  // "-S -" starts the capture at the oldest row of the history instead of the top of the visible
  // screen.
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
  std::string screen;
  // `screen` lives outside the lambda, so after a timeout the caller still gets the last
  // mismatching capture to show.
  PollUntil(deadline, [&] {
    screen = CaptureScreen(game);
    return screen == wanted;
  });
  return screen;
}

bool ScreenStaysAs(const TmuxGame& game, const std::string& expected, std::chrono::milliseconds period) {
  const std::string wanted = NormalisedScreen(expected);
  // Polls for a difference, so the result is inverted: a mismatch ends the wait early with false,
  // and true takes the whole period. A change that comes and goes between two captures is not
  // noticed.
  return !PollUntil(period, [&] { return CaptureScreen(game) != wanted; });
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
  // The settings belong to the terminal, not to a descriptor, so this one sees what the game sets.
  // O_NOCTTY keeps the pane's terminal from becoming the test process's controlling terminal.
  const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    throw std::runtime_error("cannot open " + tty);
  }
  const bool answer = PollUntil(deadline, [&] {
    termios settings{};
    return tcgetattr(fd, &settings) == 0 && wanted(settings);
  });
  close(fd);
  return answer;
}

}  // namespace

bool WaitUntilWaitingForKey(const TmuxGame& game, std::chrono::milliseconds deadline) {
  return PollTerminalSettings(
      game, [](const termios& settings) { return (settings.c_lflag & ICANON) == 0; }, deadline);
}

bool InLineMode(const TmuxGame& game) {
  // Both bits must be set; comparing with the full mask rejects a terminal that has only one of
  // them.
  return PollTerminalSettings(
      game, [](const termios& settings) { return (settings.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO); },
      std::chrono::milliseconds(0));
}

bool WaitForFile(const TmuxGame& game, const std::string& name, std::chrono::milliseconds deadline) {
  return PollUntil(deadline, [&] { return FileExists(game.Dir + "/" + name); });
}

void ResizeWindow(const TmuxGame& game, int columns, int rows) {
  RunTmux(game, {"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TypeLine(const TmuxGame& game, const std::string& text) {
  if (!text.empty()) {
    // With -l the text is typed letter by letter, so a line reading "Up" is not taken for the
    // arrow key. Enter is sent separately because there the key name is meant.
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

void PressKeys(const TmuxGame& game, const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  RunTmux(game, arguments);
}

void SendBytes(const TmuxGame& game, std::string_view bytes) {
  std::vector<std::string> arguments = {"send-keys", "-H"};
  for (const char c : bytes) {
    constexpr std::string_view Digits = "0123456789abcdef";
    // Where char is signed, a byte such as 0xA4 would be negative and give a wrong index; as
    // unsigned it splits into 10 and 4, giving "a4".
    const auto byte = static_cast<unsigned char>(c);
    arguments.push_back({Digits[byte >> 4U], Digits[byte & 0xFU]});
  }
  RunTmux(game, arguments);
}

int GamePid(const TmuxGame& game) {
  const std::optional<std::string> pid = PollUntil(std::chrono::seconds(20), [&] { return CompleteFile(game, "pid"); });
  if (!pid) {
    throw std::runtime_error("the game never started");
  }
  return std::stoi(*pid);
}

std::optional<int> WaitForStatus(const TmuxGame& game, std::chrono::milliseconds deadline) {
  // Moved into place whole.
  if (!WaitForFile(game, "status", deadline)) {
    return std::nullopt;
  }
  return std::stoi(ReadWholeFile(game.Dir + "/status"));
}

std::optional<std::string> TerminalWhileStopped(const TmuxGame& game, std::chrono::milliseconds deadline) {
  return PollUntil(deadline, [&] { return CompleteFile(game, "stopped"); });
}

// Each call lets the script past one wait, so with BackgroundFirst it takes two: the first for
// `bg`, the second for `fg`.
void BringBackTheGame(const TmuxGame& game) { OpenTheGate(game.Dir + "/gate"); }

bool WaitUntilStopped(const TmuxGame& game, std::chrono::milliseconds deadline) {
  // GamePid does its own waiting for the game to start, which is not counted in `deadline`.
  const std::string stat = "/proc/" + std::to_string(GamePid(game)) + "/stat";
  return PollUntil(deadline, [&] {
    // The state follows the command name, which ends in the last ')'.
    const std::string text = FileExists(stat) ? ReadWholeFile(stat) : "";
    // Searching from the end copes with a command name that holds a ')' itself. "4711 (a) b) T 1"
    // leaves " T " after the last one, which means stopped. If the process is gone the text is
    // empty, nothing is found and the answer is no.
    const std::size_t name = text.rfind(')');
    return name != std::string::npos && text.compare(name + 1, 3, " T ") == 0;
  });
}

std::string TerminalBefore(const TmuxGame& game) { return ReadWholeFile(game.Dir + "/before"); }
std::string TerminalAfter(const TmuxGame& game) { return ReadWholeFile(game.Dir + "/after"); }

std::string RecordedBytes(const TmuxGame& game, std::size_t size, std::chrono::milliseconds deadline) {
  const std::string path = game.Dir + "/bytes";
  std::string bytes;
  // The result may be longer than `size`, or shorter when the deadline passed first, so the caller
  // has to check its length.
  PollUntil(deadline, [&] {
    bytes = FileExists(path) ? ReadWholeFile(path) : "";
    return bytes.size() >= size;
  });
  return bytes;
}

// The real executable in a real terminal: a private tmux server with one
// fixed-size window, read back with capture-pane. The pane runs
// PlayInPane.sh, which starts the game and notes what the tests read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TmuxGame {
  std::string Socket;  // the private server's name (tmux -L)
  // Scratch files: the gate, the input script, what PlayInPane.sh leaves.
  std::string Dir;
};

// How PlayInPane.sh starts the game.
struct TmuxLaunch {
  std::string Locale = "C.UTF-8";  // LANG for the game
  // `--seed N`; without it the clock seeds the game.
  std::optional<std::uint32_t> Seed{};
  bool RecordBytes = false;  // pipe-pane the bytes the terminal gets into Dir/bytes
  // The shell runs the game as a job of its own (set -m), so Ctrl-Z stops
  // it; the shell then takes the terminal's settings and waits at its gate
  // before it brings the game back with `fg`.
  bool JobControl = false;
  // With JobControl: at that gate the shell first lets the stopped game go
  // on in the background (`bg`), notes it in Dir/backgrounded and waits at
  // its gate once more before `fg`.
  bool BackgroundFirst = false;
  // The game's TERM: nullptr keeps the pane's own ("screen"), "" unsets it.
  const char* Term = nullptr;
  // Shell commands run in the pane before the game, and the game's input
  // from a file of this text instead of the terminal (nullptr).
  std::string Before{};
  const char* Script = nullptr;
  std::string Executable = NINEROOMS_EXECUTABLE;
  std::string Arguments{};  // for the game's command line, as the shell reads them
};

inline constexpr int ScreenColumns = 100;
inline constexpr int ScreenRows = 40;

// Why a terminal test cannot run here, or nothing when it can.
std::optional<std::string> MissingTerminalTools();

// The game starts once the server is up and, with RecordBytes, the pane's
// output is being recorded, so the first byte is not missed.
TmuxGame StartGameInTmux(const TmuxLaunch& launch);
void StopTmux(const TmuxGame& game);

// The visible screen: each row with its trailing blanks cut, the blank rows
// at the bottom left out, rows joined by LF.
std::string CaptureScreen(const TmuxGame& game);
// A screen text normalised as CaptureScreen normalises the real one.
std::string NormalisedScreen(const std::string& screen);
// Screen rows in the scroll-back above the visible screen.
int HistoryRows(const TmuxGame& game);
// The scroll-back and the visible screen, normalised as CaptureScreen does.
std::string CaptureHistoryAndScreen(const TmuxGame& game);
// Whether the pane shows its alternate screen.
bool InAlternateScreen(const TmuxGame& game);
// "x,y" of the cursor, 0-based.
std::string CursorPosition(const TmuxGame& game);

// Polls until the screen equals `expected` (normalised the same way) or the
// deadline passes; returns the last screen seen.
std::string WaitForScreen(const TmuxGame& game, const std::string& expected,
                          std::chrono::milliseconds deadline = std::chrono::seconds(20));
// True when the screen equals `expected` and stays so for `period`.
bool ScreenStaysAs(const TmuxGame& game, const std::string& expected, std::chrono::milliseconds period);

// Polls the pane's terminal settings until the game has turned line
// editing off to wait for a key; false if that does not happen in time.
bool WaitUntilWaitingForKey(const TmuxGame& game, std::chrono::milliseconds deadline = std::chrono::seconds(20));
// The pane's terminal settings have line editing and echo on.
bool InLineMode(const TmuxGame& game);
// Polls until Dir/`name` exists; false if it does not in time.
bool WaitForFile(const TmuxGame& game, const std::string& name,
                 std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Gives the window another size, as a player dragging its border would;
// the game gets SIGWINCH.
void ResizeWindow(const TmuxGame& game, int columns, int rows);

// Types a line and Enter, as a player would.
void TypeLine(const TmuxGame& game, const std::string& text);
// Sends one key: a tmux key name ("Up", "C-c") or, with `literal`, the text.
void PressKey(const TmuxGame& game, const std::string& key, bool literal);
// Sends keys by their tmux names in one go, as fast typing sends them.
void PressKeys(const TmuxGame& game, const std::vector<std::string>& keys);
// Sends bytes as they are, whatever the pane's encoding (Big5 text).
void SendBytes(const TmuxGame& game, std::string_view bytes);

// Polls until the game's process is stopped; false if it is not in time.
bool WaitUntilStopped(const TmuxGame& game, std::chrono::milliseconds deadline = std::chrono::seconds(20));
// The game's process id, once it is running.
int GamePid(const TmuxGame& game);
// The shell's $? for the game, once the game has ended.
std::optional<int> WaitForStatus(const TmuxGame& game, std::chrono::milliseconds deadline = std::chrono::seconds(20));
// `stty -g` taken in the pane before the game started and after it ended.
std::string TerminalBefore(const TmuxGame& game);
std::string TerminalAfter(const TmuxGame& game);
// With JobControl: `stty -g` taken while the game was stopped, once it was.
std::optional<std::string> TerminalWhileStopped(const TmuxGame& game,
                                                std::chrono::milliseconds deadline = std::chrono::seconds(20));
// With JobControl: lets the shell bring the stopped game back (`fg`).
void BringBackTheGame(const TmuxGame& game);
// Waits until Dir/bytes holds at least `size` bytes (or the deadline) and
// returns it.
std::string RecordedBytes(const TmuxGame& game, std::size_t size,
                          std::chrono::milliseconds deadline = std::chrono::seconds(20));

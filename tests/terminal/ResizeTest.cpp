// The real executable on a pseudo-terminal of the test's own, read byte for
// byte: the window's size is the test's to change, and a change sends the
// game SIGWINCH as a terminal window does; and the terminal can stop
// reading, as a frozen window does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/ExpectedText.h"
#include "terminal/Poll.h"
#include "terminal/TerminalModel.h"

namespace {

constexpr std::chrono::seconds ReadDeadline(20);

class PtyGame {
 public:
  // `term` names the terminal description: "screen", the pane's in the
  // tmux tests, whose strings the model writes, unless a test says. With
  // `output`, the game writes to that file instead of the terminal.
  PtyGame(const std::vector<std::string>& arguments, winsize size, const char* term = "screen",
          const char* output = nullptr) {
    std::vector<std::string> argv = {NINEROOMS_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string& argument : argv) {
      args.push_back(argument.data());
    }
    args.push_back(nullptr);
    std::array<std::string, 3> environment = {std::string("TERM=") + term, "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
    std::array<char*, 4> envp = {environment[0].data(), environment[1].data(), environment[2].data(), nullptr};
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
      throw std::runtime_error("forkpty failed");
    }
    if (pid_ == 0) {
      if (output != nullptr) {
        const int file = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file < 0 || dup2(file, STDOUT_FILENO) < 0) {
          _exit(126);
        }
      }
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
  }
  ~PtyGame() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  PtyGame(const PtyGame&) = delete;
  PtyGame& operator=(const PtyGame&) = delete;

  // Every byte the game has written, once it holds `size` of them or the
  // deadline has passed.
  const std::string& BytesUpTo(std::size_t size) {
    PollUntil(ReadDeadline, [&] {
      ReadWhatIsThere();
      return bytes_.size() >= size || ended_;
    });
    return bytes_;
  }

  void Type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("cannot type on the terminal");
    }
  }

  // As a terminal window resized by the player: the game gets SIGWINCH.
  void Resize(winsize size) {
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) {
      throw std::runtime_error("TIOCSWINSZ failed");
    }
  }

  // Reads to the end of the game's output and gives its status.
  std::optional<int> WaitForExit() {
    PollUntil(ReadDeadline, [&] {
      ReadWhatIsThere();
      return ended_;
    });
    int status = 0;
    const bool exited = PollUntil(ReadDeadline, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!exited) {
      return std::nullopt;
    }
    pid_ = -1;
    return status;
  }

  const std::string& Bytes() const { return bytes_; }
  pid_t Pid() const { return pid_; }
  int Master() const { return master_; }
  // The game's end, seen by the test without reading the terminal.
  std::optional<int> StatusWithin(std::chrono::milliseconds deadline) {
    int status = 0;
    if (!PollUntil(deadline, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) {
      return std::nullopt;
    }
    pid_ = -1;
    return status;
  }

 private:
  void ReadWhatIsThere() {
    pollfd ready{master_, POLLIN, 0};
    while (!ended_ && poll(&ready, 1, 0) > 0) {
      std::array<char, 4096> chunk{};
      const ssize_t count = read(master_, chunk.data(), chunk.size());
      if (count > 0) {
        bytes_.append(chunk.data(), static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        // EIO: the game has closed its side.
        ended_ = true;
      }
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string bytes_;
  bool ended_ = false;
};

// A step as the player's keys: Enter is CR, which the terminal reads as LF.
std::string KeysOf(const PlayerStep& step) { return step.What == PlayerStep::Line ? step.Text + "\r" : step.Text; }

struct ResizeCase {
  const char* Name;
  std::vector<PlayerStep> Before;  // played before the window changes
  unsigned short Rows;             // its height then
  std::vector<PlayerStep> After;   // played after it, to the end of the game
};

// The window is cleared and the latest text since the last clear written
// again, as many rows as the window holds, wherever the game waits for the
// player; the game then goes on as if nothing had happened.
TEST(ResizeOnATerminal, TheWindowIsDrawnAgainWhereverTheGameWaits) {
  const PlayerStep enter = TypedLine("E");
  const std::vector<PlayerStep> toTheEnd = {TypedLine("quit"), TypedLine("y"), KeyPress("x")};
  const ResizeCase cases[] = {
      {"at the first prompt, in 3 rows", {}, 3, toTheEnd},
      {"at the prompt after wrong input, in 60 rows", {enter, enter}, 60, toTheEnd},
      {"at the prompt after more than a window of wrong input, in 5 rows", std::vector<PlayerStep>(30, enter), 5,
       toTheEnd},
      {"at the death prompt, in 2 rows",
       {TypedLine("quit")},
       2,
       {TypedLine("n"), KeyPress("x"), TypedLine("quit"), TypedLine("y"), KeyPress("x")}},
      {"at the pause of a revival, in 4 rows",
       {TypedLine("quit"), TypedLine("n")},
       4,
       {KeyPress("x"), TypedLine("quit"), TypedLine("y"), KeyPress("x")}},
      {"at the ferry's last pause, in 1 row", {TypedLine("quit"), TypedLine("y")}, 1, {KeyPress("x")}},
  };
  constexpr std::uint32_t seed = PinnedSeed;
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<PlayerStep> steps = c.Before;
    steps.insert(steps.end(), c.After.begin(), c.After.end());
    const ModelScreen before = PlayOnModelTerminal(c.Before, seed);
    // Each LF reaches the terminal as CR LF.
    const std::string redraw = std::string(ClearScreen) + WithCrLf(LastRows(before.Screen, c.Rows));
    // What the terminal has got once `count` steps are played.
    const auto expectedAfter = [&](std::size_t count) {
      std::string bytes = PlayOnModelTerminal({steps.begin(), steps.begin() + static_cast<long>(count)}, seed).Bytes;
      if (count >= c.Before.size()) {
        bytes.insert(before.Bytes.size(), redraw);
      }
      return bytes;
    };

    PtyGame game({"--seed", std::to_string(seed)}, {40, 100, 0, 0});
    for (std::size_t i = 0; i < c.Before.size(); ++i) {
      const std::string expected = expectedAfter(i);
      ASSERT_EQ(game.BytesUpTo(expected.size()), expected) << "before step " << i;
      game.Type(KeysOf(steps[i]));
    }
    ASSERT_EQ(game.BytesUpTo(before.Bytes.size()), before.Bytes) << "before the resize";
    game.Resize({c.Rows, 50, 0, 0});
    for (std::size_t i = c.Before.size(); i < steps.size(); ++i) {
      const std::string expected = expectedAfter(i);
      ASSERT_EQ(game.BytesUpTo(expected.size()), expected) << "before step " << i;
      game.Type(KeysOf(steps[i]));
    }
    const std::optional<int> status = game.WaitForExit();
    ASSERT_TRUE(status.has_value()) << "the game did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_EQ(game.Bytes(), expectedAfter(steps.size()));
  }
}

// The bytes the game writes to a terminal description without an alternate
// screen: the model's, without the alternate screen and its first clear.
std::string InTheNormalScreen(const std::string& bytes) {
  return bytes.substr(EnterAlternate.size() + ClearScreen.size());
}

void DrawsTheLineBeingEditedAgain(const char* term, bool alternate) {
  const auto asWritten = [alternate](const std::string& bytes) { return alternate ? bytes : InTheNormalScreen(bytes); };
  constexpr std::uint32_t seed = PinnedSeed;
  const ModelScreen before = PlayOnModelTerminal({}, seed);
  PtyGame game({"--seed", std::to_string(seed)}, {40, 100, 0, 0}, term);
  std::string expected = asWritten(before.Bytes);
  ASSERT_EQ(game.BytesUpTo(expected.size()), expected) << "before the line";
  game.Type("get coi");
  expected += "get coi";
  ASSERT_EQ(game.BytesUpTo(expected.size()), expected) << "as typed";
  // 4 rows of 5 columns: the line takes two of them.
  game.Resize({4, 5, 0, 0});
  expected += std::string(ClearScreen) + WithCrLf(LastRows(before.Screen, 4)) + "get coi";
  ASSERT_EQ(game.BytesUpTo(expected.size()), expected) << "after the resize";
  // Left goes back on the line's second row: its start, then its first
  // character again; then on to the end, and Enter.
  const struct {
    const char* Keys;
    const char* Written;
  } keys[] = {{"\x1b[D", "\ro"}, {"\x1b[C", "i"}, {"ns", "ns"}};
  for (const auto& key : keys) {
    game.Type(key.Keys);
    expected += key.Written;
    ASSERT_EQ(game.BytesUpTo(expected.size()), expected) << "after " << ::testing::PrintToString(key.Keys);
  }
  // The game reads the line as typed straight.
  game.Type("\r");
  expected += "\r\n";
  const std::string read = PlayOnModelTerminal({TypedLine("get coins")}, seed).Bytes;
  expected += asWritten(read).substr(asWritten(before.Bytes).size() + std::string("get coins\r\n").size());
  ASSERT_EQ(game.BytesUpTo(expected.size()), expected) << "after Enter";
  game.Type("\x04");
  const std::optional<int> status = game.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the game did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  EXPECT_EQ(game.Bytes(), alternate ? expected + std::string(LeaveAlternate) : expected);
}

// A line half typed when the window narrows: it is drawn again after its
// prompt, wrapped to the new width, and edited on from where it was. In the
// alternate screen, and in the normal one where the terminal has none
// (linux, vt100), which rewraps the rows it shows as the window changes.
// The three clear, and move up within a row, alike.
TEST(ResizeOnATerminal, TheLineBeingEditedIsDrawnAgainInTheNewWidth) {
  const struct {
    const char* Term;
    bool Alternate;
  } terms[] = {{"screen", true}, {"linux", false}, {"vt100", false}};
  for (const auto& term : terms) {
    SCOPED_TRACE(term.Term);
    DrawsTheLineBeingEditedAgain(term.Term, term.Alternate);
  }
}

// What a file holds so far; nothing before it is made.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Typed at a terminal while the output goes to a file, so that no line is
// edited: the pause takes one key, an arrow's three bytes here, and the
// keys typed after it in the same burst are the next lines, as they are
// where lines are edited.
TEST(PauseAtATerminal, KeysTypedAfterThePauseKeyAreTheNextLines) {
  const std::string output = ::testing::TempDir() + "pause-output.txt";
  PtyGame game({"--seed", std::to_string(PinnedSeed)}, {40, 100, 0, 0}, "screen", output.c_str());
  // Dead, revived, the pause's key, then east, dead again and on the ferry.
  game.Type("quit\rn\r");
  PollUntil(ReadDeadline, [&] { return FileText(output).find("請按任意鍵繼續……") != std::string::npos; });
  game.Type("\x1bOAe\rquit\ry\rx");
  const std::optional<int> status = game.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the game did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  const std::string written = FileText(output);
  EXPECT_NE(written.find("這裡是右邊的房間。"), std::string::npos) << written;
  EXPECT_TRUE(written.ends_with("擺渡人拉拉：再見！\n請按任意鍵繼續……\n")) << written;
  (void)std::remove(output.c_str());
}

// A terminal that has stopped reading (a frozen window, a stalled link,
// Ctrl-S) with its buffer full, the game stuck writing to it: SIGTERM still
// ends the game, promptly and by the signal, with the player's settings
// back. Giving the screen back gives up on a terminal that takes nothing.
TEST(StalledTerminal, SigtermEndsTheGameWhoseTerminalReadsNothing) {
  PtyGame game({"--seed", std::to_string(PinnedSeed)}, {40, 100, 0, 0});
  const std::string first = PlayOnModelTerminal({}, PinnedSeed).Bytes;
  ASSERT_EQ(game.BytesUpTo(first.size()), first);
  // From here on nothing is read. Wrong input, each line answered by the
  // game, until the game takes no more: it is stuck writing.
  ASSERT_EQ(fcntl(game.Master(), F_SETFL, fcntl(game.Master(), F_GETFL) | O_NONBLOCK), 0);
  const std::string lines(512, 'E');
  std::string keys;
  for (const char c : lines) {
    keys += c;
    keys += '\r';
  }
  auto refusedSince = std::chrono::steady_clock::now();
  const auto giveUp = refusedSince + ReadDeadline;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    ASSERT_LT(now, giveUp) << "the game kept reading";
    if (write(game.Master(), keys.data(), keys.size()) > 0) {
      refusedSince = now;
    } else if (errno != EAGAIN) {
      FAIL() << "cannot type on the terminal";
    } else if (now - refusedSince > std::chrono::milliseconds(500)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(game.Pid(), SIGTERM), 0);
  const std::optional<int> status = game.StatusWithin(std::chrono::seconds(5));
  ASSERT_TRUE(status.has_value()) << "SIGTERM did not end the game";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(3));
  // The player's settings, on the terminal the game leaves.
  const int terminal = open(ptsname(game.Master()), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios settings{};
  ASSERT_EQ(tcgetattr(terminal, &settings), 0);
  close(terminal);
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

}  // namespace

// The real executable in a real terminal (tmux), as a player sees it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "game/GameState.h"
#include "process/RunProgram.h"
#include "support/ExpectedText.h"
#include "support/TranscriptFiles.h"
#include "terminal/TerminalModel.h"
#include "terminal/Tmux.h"

namespace {

// The model's screen as the window shows it: its last rows, normalised.
std::string Window(const std::string& screen) { return NormalisedScreen(LastRows(screen, ScreenRows)); }

// What the pane shows before the game when the shell has printed `count`
// numbered lines, and those lines themselves.
std::string LinesBeforeTheGame(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += "before the game " + std::to_string(i) + "\n";
  }
  return lines;
}
std::string PrintLinesBeforeTheGame(int count) {
  return "i=0; while [ $i -lt " + std::to_string(count) + " ]; do echo \"before the game $i\"; i=$((i+1)); done";
}

// Every occurrence of `from` in `text` replaced by `to`.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = MissingTerminalTools()) {
      GTEST_SKIP() << *missing;
    }
  }
  void TearDown() override { StopTmux(Game); }

  void Start(const TmuxLaunch& launch) {
    StopTmux(Game);
    Game = StartGameInTmux(launch);
    SlowestAnswer = {};
  }

  // Waits until the window shows `expected`, and notes how long that took.
  std::string WaitToShow(const std::string& expected) {
    const auto start = std::chrono::steady_clock::now();
    std::string screen = WaitForScreen(Game, expected);
    if (screen == NormalisedScreen(expected)) {
      SlowestAnswer =
          std::max(SlowestAnswer,
                   std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
    }
    return screen;
  }

  // Whether the window keeps showing `expected` while nothing is sent. A
  // game that moved on by itself would show it about as soon as it shows
  // the answer to a key: a few times the slowest answer in this game so far
  // is long enough to see it.
  bool StaysStill(const std::string& expected) {
    return ScreenStaysAs(Game, expected, std::max(4 * SlowestAnswer, std::chrono::milliseconds(250)));
  }

  void Send(const PlayerStep& step) {
    if (step.What == PlayerStep::Line) {
      TypeLine(Game, step.Text);
    } else {
      PressKey(Game, step.Text, step.Literal);
    }
  }

  // Plays steps[from..] one at a time, steps[..from) having been played;
  // after each, the window must show what the model shows, and at each
  // pause the game must wait for a key with the screen standing still for
  // a second before the key is pressed.
  ModelScreen PlayAndCompare(const std::vector<PlayerStep>& steps, std::uint32_t seed, std::size_t from = 0) {
    std::vector<PlayerStep> played(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(from));
    ModelScreen model = PlayOnModelTerminal(played, seed);
    std::string expected = Shown(model);
    EXPECT_EQ(WaitToShow(expected), expected) << "at the start";
    for (std::size_t i = from; i < steps.size(); ++i) {
      const PlayerStep& step = steps[i];
      if (model.AtPause) {
        EXPECT_TRUE(WaitUntilWaitingForKey(Game)) << "no pause before \"" << step.Text << "\"";
        EXPECT_TRUE(StaysStill(expected)) << "the screen changed during a pause, before \"" << step.Text << "\"";
      }
      Send(step);
      played.push_back(step);
      model = PlayOnModelTerminal(played, seed);
      expected = Shown(model);
      const std::string screen = WaitToShow(expected);
      EXPECT_EQ(screen, expected) << "after \"" << step.Text << "\"";
      if (screen != expected) {
        break;
      }
    }
    return model;
  }

  // The window: the game's in the alternate screen, the shell's own once
  // the game has ended.
  std::string Shown(const ModelScreen& model) const {
    return model.GameOver ? NormalisedScreen(ShellScreen.value_or("")) : Window(model.Screen);
  }

  // The end of a game: its status as the shell saw it, and the shell's
  // terminal settings and screen given back.
  void ExpectEndedWith(int status) {
    const std::optional<int> ended = WaitForStatus(Game);
    ASSERT_TRUE(ended.has_value()) << "the game did not end";
    EXPECT_EQ(*ended, status);
    EXPECT_EQ(TerminalAfter(Game), TerminalBefore(Game));
    EXPECT_FALSE(InAlternateScreen(Game));
    if (ShellScreen) {
      EXPECT_EQ(CaptureScreen(Game), NormalisedScreen(*ShellScreen));
    }
  }

  // Ctrl-Z: the game stops, with the terminal's settings as the shell had
  // them, and the shell's screen, with its note of the stopped job, is kept
  // for the end.
  void StopWithCtrlZ() {
    PressKey(Game, "C-z", false);
    const std::optional<std::string> stopped = TerminalWhileStopped(Game);
    ASSERT_TRUE(stopped.has_value()) << "the game did not stop";
    EXPECT_EQ(*stopped, TerminalBefore(Game));
    ShellScreen = CaptureScreen(Game);
  }

  TmuxGame Game;
  // The longest a screen of this game took to show after a key.
  std::chrono::milliseconds SlowestAnswer{};
  // What the shell's screen shows outside the game, when the test knows.
  std::optional<std::string> ShellScreen = "";
};

TEST_F(Terminal, FirstScreenIsTheCentreRoomAndThePrompt) {
  Start({});
  EXPECT_EQ(WaitForScreen(Game, FirstScreen), FirstScreen);
  EXPECT_EQ(CursorPosition(Game), "0,5");
}

TEST_F(Terminal, MoveClearsTheWindow) {
  Start({.Seed = PinnedSeed});
  // Enough wrong input to scroll the window, then a move.
  std::vector<PlayerStep> steps(ScreenRows / 2, TypedLine("E"));
  steps.push_back(TypedLine("e"));
  const ModelScreen model = PlayAndCompare(steps, PinnedSeed);
  EXPECT_EQ(model.Screen.rfind("這裡是右邊的房間。\n此地的出口有( w：西方 s：南方 n：北方 )\n", 0), 0U);
}

// After a revival the next thing read is the first command of the new life;
// a key kept from the pause would turn "e" into a wrong input. (That the key
// is not echoed shows at the ferry, where no clear follows the pause.)
TEST_F(Terminal, PauseWaitsForOneKeyThatIsNotKept) {
  const PlayerStep keys[] = {KeyPress("x"), KeyPress("Up", false), KeyPress("中"), KeyPress("Space", false)};
  for (const PlayerStep& key : keys) {
    SCOPED_TRACE("key " + key.Text);
    Start({.Seed = PinnedSeed});
    const ModelScreen model = PlayAndCompare({TypedLine("quit"), TypedLine("n"), key, TypedLine("e")}, PinnedSeed);
    EXPECT_EQ(model.Screen.rfind("這裡是右邊的房間。\n", 0), 0U);
    EXPECT_EQ(model.Screen.find("錯誤的輸入！"), std::string::npos);
    ASSERT_FALSE(HasFailure());
  }
}

TEST_F(Terminal, RevivalClearsTheWindowAndTakesTheCoins) {
  // Chosen through the library under the pinned seed: walk between the
  // centre and the right room, pick up the first coins, fight the first
  // enemy (every line of the fight pauses), then die if the fight did not
  // kill, revive, and move on.
  std::vector<PlayerStep> steps;
  bool pickedUp = false;
  bool fought = false;
  bool revived = false;
  std::int32_t x = 1;
  std::int64_t goldBeforeDeath = 0;
  int pauses = 0;
  for (int turn = 0; turn < 200; ++turn) {
    const ModelScreen now = PlayOnModelTerminal(steps, PinnedSeed);
    if (now.AtPause) {
      ++pauses;
      steps.push_back(KeyPress("k"));
    } else if (now.AtDeathPrompt) {
      goldBeforeDeath = now.Gold;
      steps.push_back(TypedLine("n"));
      revived = true;
    } else if (revived) {
      steps.push_back(TypedLine(x == 1 ? "e" : "w"));
      x = 3 - x;
      break;
    } else if (now.EventState == EVENT_COINS && !pickedUp) {
      steps.push_back(TypedLine("get coins"));
      pickedUp = true;
    } else if (now.EventState == EVENT_ENEMY && pickedUp && !fought) {
      steps.push_back(TypedLine("fight"));
      fought = true;
    } else if (now.EventState == EVENT_ENEMY) {
      steps.push_back(TypedLine("flee"));
    } else if (fought) {
      steps.push_back(TypedLine("quit"));
    } else {
      steps.push_back(TypedLine(x == 1 ? "e" : "w"));
      x = 3 - x;
    }
  }
  ASSERT_TRUE(revived && fought) << "the pinned seed gives no fight within 200 steps";
  ASSERT_GT(goldBeforeDeath, 0);
  ASSERT_GE(pauses, 3);

  Start({.Seed = PinnedSeed});
  const ModelScreen last = PlayAndCompare(steps, PinnedSeed);
  EXPECT_EQ(last.Screen.rfind(x == 2 ? "這裡是右邊的房間。\n" : "這裡是中間的房間。\n", 0), 0U);
  EXPECT_NE(last.Screen.find("你目前身上有 0 枚金幣。\n"), std::string::npos);
}

// The game plays in the alternate screen: the shell's screen and its
// scroll-back come back exactly as they were.
TEST_F(Terminal, TheShellsScreenAndScrollBackComeBackWhole) {
  const std::string before = LinesBeforeTheGame(ScreenRows + 20);
  ShellScreen = LastRows(before, ScreenRows);
  Start({.Before = PrintLinesBeforeTheGame(ScreenRows + 20)});
  std::vector<PlayerStep> steps(ScreenRows, TypedLine("E"));
  steps.insert(steps.end(), {TypedLine("quit"), TypedLine("y"), KeyPress("x")});
  EXPECT_TRUE(PlayAndCompare(steps, 0).GameOver);
  ExpectEndedWith(0);
  EXPECT_EQ(CaptureHistoryAndScreen(Game), before);
  EXPECT_GT(HistoryRows(Game), 0);
}

// A script played onto the terminal: its last screen stays when it ends,
// and its clears leave the scroll-back alone.
TEST_F(Terminal, AScriptPlayedOntoTheTerminalStaysInTheNormalScreen) {
  const std::string before = LinesBeforeTheGame(ScreenRows + 20);
  ShellScreen.reset();
  Start({.RecordBytes = true, .Before = PrintLinesBeforeTheGame(ScreenRows + 20), .Script = "e\nquit\ny\n"});
  ExpectEndedWith(0);
  // Input from a file is not echoed, and a pause there does not wait.
  EXPECT_EQ(CaptureScreen(Game), DeathPrompt + Ferry + KeyRequest);
  EXPECT_EQ(CaptureHistoryAndScreen(Game).rfind(before, 0), 0U);
  const std::string bytes = RecordedBytes(Game, 1);
  EXPECT_EQ(bytes.find(EnterAlternate), std::string::npos);
  EXPECT_NE(bytes.find(ClearScreen), std::string::npos);
}

// A terminal whose file description the shell made non-blocking: the game
// waits for the player's keys and lines all the same.
TEST_F(Terminal, NonBlockingTerminalStillWaitsForThePlayer) {
  if (!ProgramExists("python3")) {
    GTEST_SKIP() << "python3 is not installed (Debian package python3)";
  }
  Start({.Before = "python3 -c 'import fcntl, os; fcntl.fcntl(0, fcntl.F_SETFL, fcntl.fcntl(0, fcntl.F_GETFL) | "
                   "os.O_NONBLOCK)'"});
  EXPECT_TRUE(PlayAndCompare({TypedLine("E"), TypedLine("quit"), TypedLine("n"), KeyPress("x"), TypedLine("quit"),
                              TypedLine("y"), KeyPress("x")},
                             0)
                  .GameOver);
  ExpectEndedWith(0);
}

// Only a game that waits for the player takes the alternate screen: a
// text written at once stays on the shell's screen.
TEST_F(Terminal, HelpStaysOnTheShellsScreen) {
  ShellScreen.reset();
  Start({.RecordBytes = true, .Arguments = "--help"});
  ExpectEndedWith(0);
  EXPECT_EQ(CaptureScreen(Game).rfind("Usage: ninerooms", 0), 0U);
  EXPECT_EQ(RecordedBytes(Game, 1).find('\x1b'), std::string::npos);
}

// No description of the terminal, no escape sequence: a clear is a form
// feed there, as in a file.
TEST_F(Terminal, WithoutATerminalDescriptionNoEscapeSequenceIsWritten) {
  const std::vector<PlayerStep> steps = {TypedLine("quit"), TypedLine("n"), KeyPress("x"),
                                         TypedLine("quit"), TypedLine("y"), KeyPress("x")};
  const auto asWritten = [](const std::string& bytes) {
    const std::string start = std::string(EnterAlternate) + std::string(ClearScreen);
    return Replaced(Replaced(Replaced(bytes, start, ""), LeaveAlternate, ""), ClearScreen, "\f");
  };
  const std::string expected = asWritten(PlayOnModelTerminal(steps, 0).Bytes);
  ASSERT_NE(expected.find('\f'), std::string::npos);
  for (const char* term : {"dumb", "", "no-such-terminal"}) {
    SCOPED_TRACE(std::string("TERM=") + term);
    ShellScreen.reset();
    Start({.RecordBytes = true, .Term = term});
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const std::string upTo =
          asWritten(PlayOnModelTerminal({steps.begin(), steps.begin() + static_cast<long>(i)}, 0).Bytes);
      ASSERT_EQ(RecordedBytes(Game, upTo.size()), upTo);
      if (steps[i].What == PlayerStep::Key) {
        ASSERT_TRUE(WaitUntilWaitingForKey(Game));
      }
      Send(steps[i]);
    }
    ExpectEndedWith(0);
    const std::string bytes = RecordedBytes(Game, expected.size());
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
  }
}

struct SignalCase {
  const char* Name;
  int Signal;
  const char* Key;  // the key that sends it, or nullptr for kill(2)
};

// The signals whose default action ends the process: those sent from
// outside, and the faults' (sent with kill here; the real faults follow).
const SignalCase EndingSignals[] = {
    {"SIGHUP", SIGHUP, nullptr},   {"Ctrl-C", SIGINT, "C-c"},     {"SIGQUIT", SIGQUIT, nullptr},
    {"SIGTERM", SIGTERM, nullptr}, {"SIGPIPE", SIGPIPE, nullptr}, {"SIGALRM", SIGALRM, nullptr},
    {"SIGUSR1", SIGUSR1, nullptr}, {"SIGUSR2", SIGUSR2, nullptr}, {"SIGVTALRM", SIGVTALRM, nullptr},
    {"SIGPROF", SIGPROF, nullptr}, {"SIGXCPU", SIGXCPU, nullptr}, {"SIGXFSZ", SIGXFSZ, nullptr},
    {"SIGABRT", SIGABRT, nullptr}, {"SIGSEGV", SIGSEGV, nullptr}, {"SIGBUS", SIGBUS, nullptr},
    {"SIGFPE", SIGFPE, nullptr},   {"SIGILL", SIGILL, nullptr},
};

// At a pause (key mode) and at the prompt (line mode, in the alternate
// screen): the settings and the shell's screen come back, then the game
// ends through the signal.
TEST_F(Terminal, EverySignalThatEndsTheGameGivesTheTerminalBackFirst) {
  for (const bool atPause : {true, false}) {
    for (const SignalCase& c : EndingSignals) {
      SCOPED_TRACE(std::string(c.Name) + (atPause ? " at a pause" : " at the prompt"));
      Start({});
      const std::vector<PlayerStep> steps = atPause ? std::vector<PlayerStep>{TypedLine("quit"), TypedLine("n")}
                                                    : std::vector<PlayerStep>{TypedLine("E")};
      ASSERT_EQ(PlayAndCompare(steps, 0).AtPause, atPause);
      if (atPause) {
        ASSERT_TRUE(WaitUntilWaitingForKey(Game));
      }
      if (c.Key != nullptr) {
        PressKey(Game, c.Key, false);
      } else {
        ASSERT_EQ(kill(GamePid(Game), c.Signal), 0);
      }
      // The shell may say how the game ended, on its own screen.
      ShellScreen.reset();
      ExpectEndedWith(128 + c.Signal);
      EXPECT_EQ(CaptureScreen(Game).find(CommandPrompt), std::string::npos);
      ASSERT_FALSE(HasFailure());
    }
  }
}

// Real faults in the game, and an exception that nothing catches, from the
// hidden lines of the game built with test hooks (HookedGame.cpp), typed at
// the prompt in the alternate screen: the shell's screen comes back, then
// the game ends through the fault's signal. On the shell's screen: the
// runtime's word on the exception, then the shell's on the signal.
TEST_F(Terminal, EveryFaultGivesTheTerminalBackFirst) {
  const struct {
    const char* Line;
    int Signal;
    const char* Said;
  } cases[] = {
      {"segv", SIGSEGV, ""},
      {"overflow", SIGSEGV, ""},
      {"bus", SIGBUS, ""},
      {"abort", SIGABRT, ""},
      {"throw", SIGABRT,
       "terminate called after throwing an instance of 'std::runtime_error'\n"
       "  what():  the test's hidden command\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    ShellScreen = "";
    Start({.Executable = NINEROOMS_HOOKED_EXECUTABLE});
    ASSERT_FALSE(PlayAndCompare({TypedLine("E")}, 0).AtPause);
    ASSERT_TRUE(InAlternateScreen(Game));
    TypeLine(Game, c.Line);
    // The pane's shell names the signal as the C library does.
    ShellScreen = std::string(c.Said) + strsignal(c.Signal) + "\n";
    ExpectEndedWith(128 + c.Signal);
    ASSERT_FALSE(HasFailure());
  }
}

// No handler sees this one: the pause's settings stay, so the comparison
// above is one that can fail.
TEST_F(Terminal, SigkillLeavesThePauseSettings) {
  Start({});
  ASSERT_TRUE(PlayAndCompare({TypedLine("quit"), TypedLine("n")}, 0).AtPause);
  ASSERT_TRUE(WaitUntilWaitingForKey(Game));
  ASSERT_EQ(kill(GamePid(Game), SIGKILL), 0);
  const std::optional<int> status = WaitForStatus(Game);
  ASSERT_TRUE(status.has_value()) << "the game did not end";
  EXPECT_EQ(*status, 128 + SIGKILL);
  EXPECT_NE(TerminalAfter(Game), TerminalBefore(Game));
  EXPECT_TRUE(InAlternateScreen(Game));
}

// A background job starts with some signals ignored; they stay so.
TEST_F(Terminal, SignalsTheGameWasStartedIgnoringStayIgnored) {
  Start({.Before = "trap '' HUP TERM USR1"});
  const std::vector<PlayerStep> steps = {TypedLine("quit"), TypedLine("n"), KeyPress("x"),
                                         TypedLine("quit"), TypedLine("y"), KeyPress("x")};
  const ModelScreen atPause = PlayAndCompare({steps.begin(), steps.begin() + 2}, 0);
  ASSERT_TRUE(atPause.AtPause);
  ASSERT_TRUE(WaitUntilWaitingForKey(Game));
  for (const int signal : {SIGHUP, SIGTERM, SIGUSR1}) {
    ASSERT_EQ(kill(GamePid(Game), signal), 0);
  }
  EXPECT_TRUE(StaysStill(Shown(atPause)));
  EXPECT_TRUE(PlayAndCompare(steps, 0, 2).GameOver);
  ExpectEndedWith(0);
}

// Ctrl-Z hands the shell its terminal and screen back as they were; `fg`
// takes up what was in force and redraws the window the player left.
TEST_F(Terminal, CtrlZGivesTheTerminalBackAndFgRedrawsTheWindow) {
  const std::vector<PlayerStep> atPause = {TypedLine("quit"), TypedLine("n"), KeyPress("x"),
                                           TypedLine("quit"), TypedLine("y"), KeyPress("x")};
  const std::vector<PlayerStep> atPrompt = {TypedLine("E"), TypedLine("get"), TypedLine("quit"), TypedLine("y"),
                                            KeyPress("x")};
  const struct {
    const char* Name;
    std::vector<PlayerStep> Steps;
    std::size_t StopAfter;
    // `bg` before `fg`: the game goes on until its next read stops it, and
    // leaves the shell's screen alone meanwhile.
    bool Background;
  } cases[] = {
      {"at a pause", atPause, 2, false},
      {"at the prompt after wrong input", atPrompt, 2, false},
      {"at a pause, bg first", atPause, 2, true},
      {"at the prompt, bg first", atPrompt, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ShellScreen = "";
    Start({.JobControl = true, .BackgroundFirst = c.Background});
    const ModelScreen model = PlayAndCompare({c.Steps.begin(), c.Steps.begin() + static_cast<long>(c.StopAfter)}, 0);
    if (model.AtPause) {
      ASSERT_TRUE(WaitUntilWaitingForKey(Game));
    }
    ASSERT_NO_FATAL_FAILURE(StopWithCtrlZ());
    EXPECT_FALSE(InAlternateScreen(Game));
    EXPECT_EQ(ShellScreen->find("這裡是"), std::string::npos);
    BringBackTheGame(Game);
    if (c.Background) {
      ASSERT_TRUE(WaitForFile(Game, "backgrounded"));
      ASSERT_TRUE(WaitUntilStopped(Game)) << "the game in the background did not stop at its read";
      EXPECT_FALSE(InAlternateScreen(Game)) << "the game took the screen from the background";
      EXPECT_EQ(CaptureScreen(Game), *ShellScreen);
      EXPECT_EQ(TerminalWhileStopped(Game), TerminalBefore(Game));
      BringBackTheGame(Game);
    }
    if (model.AtPause) {
      ASSERT_TRUE(WaitUntilWaitingForKey(Game)) << "the pause did not go on after fg";
    }
    // What the player left, the key request and the echoed lines included.
    EXPECT_EQ(WaitForScreen(Game, Window(model.Screen)), Window(model.Screen)) << "after fg";
    EXPECT_TRUE(PlayAndCompare(c.Steps, 0, c.StopAfter).GameOver);
    ExpectEndedWith(0);
    ASSERT_FALSE(HasFailure());
  }
}

// A window made shorter drops the top rows of its alternate screen, which
// has no scroll-back, and made taller again does not bring them back: the
// game draws them again, wherever it waits, and goes on as before.
TEST_F(Terminal, AResizedWindowShowsTheWholeTextAgain) {
  const std::vector<PlayerStep> steps = {TypedLine("E"),    TypedLine("quit"), TypedLine("n"), KeyPress("x"),
                                         TypedLine("quit"), TypedLine("y"),    KeyPress("x")};
  const struct {
    const char* Name;
    std::size_t ResizeAfter;
  } cases[] = {{"at the prompt after wrong input", 1}, {"at the death prompt", 2}, {"at a pause", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ShellScreen = "";
    Start({});
    const ModelScreen model = PlayAndCompare({steps.begin(), steps.begin() + static_cast<long>(c.ResizeAfter)}, 0);
    if (model.AtPause) {
      ASSERT_TRUE(WaitUntilWaitingForKey(Game));
    }
    ResizeWindow(Game, ScreenColumns, 3);
    ResizeWindow(Game, ScreenColumns, ScreenRows);
    EXPECT_EQ(WaitForScreen(Game, Window(model.Screen)), Window(model.Screen)) << "after the resize";
    EXPECT_TRUE(PlayAndCompare(steps, 0, c.ResizeAfter).GameOver);
    ExpectEndedWith(0);
    ASSERT_FALSE(HasFailure());
  }
}

// Ctrl-Z just as a pause gives the terminal back: the game built with a
// sleep in that window (HookedGame.cpp). The stop must not bring key mode
// back after `fg`, now that the pause is over. (The line editor takes key
// mode again at the prompt; had the pause's come back, the editor would
// take it for the player's settings and give it to the shell at the end.)
TEST_F(Terminal, CtrlZAsAPauseEndsLeavesLineModeAfterFg) {
  Start({.JobControl = true, .Executable = NINEROOMS_HOOKED_EXECUTABLE});
  const std::vector<PlayerStep> steps = {TypedLine("quit"), TypedLine("n"), KeyPress("x"), TypedLine("E"),
                                         TypedLine("quit"), TypedLine("y"), KeyPress("x")};
  ASSERT_TRUE(PlayAndCompare({steps.begin(), steps.begin() + 2}, 0).AtPause);
  ASSERT_TRUE(WaitUntilWaitingForKey(Game));
  Send(steps[2]);
  ASSERT_TRUE(WaitForFile(Game, "in-window")) << "the hook did not run";
  ASSERT_NO_FATAL_FAILURE(StopWithCtrlZ());
  BringBackTheGame(Game);
  const std::string revived = Window(PlayOnModelTerminal({steps.begin(), steps.begin() + 3}, 0).Screen);
  ASSERT_EQ(WaitForScreen(Game, revived), revived);
  EXPECT_TRUE(PlayAndCompare(steps, 0, 3).GameOver);
  ExpectEndedWith(0);
}

TEST_F(Terminal, FerryWaitsForAKeyAndReturnsToTheShell) {
  Start({.RecordBytes = true});
  const ModelScreen model = PlayAndCompare({TypedLine("quit"), TypedLine("y"), KeyPress("x")}, 0);
  EXPECT_TRUE(model.GameOver);
  ExpectEndedWith(0);
  // The key is not echoed after the request; then the shell's screen.
  const std::string end = WithCrLf(KeyRequest) + std::string(LeaveAlternate);
  ASSERT_GE(model.Bytes.size(), end.size());
  EXPECT_EQ(model.Bytes.substr(model.Bytes.size() - end.size()), end);
  EXPECT_EQ(RecordedBytes(Game, model.Bytes.size()), model.Bytes);
}

TEST_F(Terminal, EndOfInputEndsTheGameWithStatusZero) {
  const std::vector<PlayerStep> before[] = {
      {}, {TypedLine("quit")}, {TypedLine("quit"), TypedLine("n"), KeyPress("x")}};
  for (const auto& steps : before) {
    SCOPED_TRACE(steps.size());
    Start({});
    PlayAndCompare(steps, 0);
    PressKey(Game, "C-d", false);
    ExpectEndedWith(0);
  }
}

TEST_F(Terminal, Big5LocaleSendsBig5Bytes) {
  const std::vector<PlayerStep> steps = {TypedLine("quit"), TypedLine("y"), KeyPress("x")};
  const std::string expected = PlayOnModelTerminal(steps, 0, TextEncoding::Big5).Bytes;
  // "擺渡人拉拉：抱抱！" in Big5, its first character ending in a backslash.
  ASSERT_NE(expected.find("\xc2\x5c\xb4\xe7\xa4\x48\xa9\xd4\xa9\xd4\xa1\x47\xa9\xea\xa9\xea\xa1\x49\r\n"),
            std::string::npos);
  Start({.Locale = "zh_TW.Big5", .RecordBytes = true});
  // The screen is not UTF-8, so the bytes tell when the game is ready.
  const auto waitForBytesOf = [&](std::size_t count) {
    const std::string upTo =
        PlayOnModelTerminal({steps.begin(), steps.begin() + static_cast<long>(count)}, 0, TextEncoding::Big5).Bytes;
    EXPECT_EQ(RecordedBytes(Game, upTo.size()), upTo);
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    waitForBytesOf(i);
    if (steps[i].What == PlayerStep::Line) {
      TypeLine(Game, steps[i].Text);
    } else {
      ASSERT_TRUE(WaitUntilWaitingForKey(Game));
      PressKey(Game, steps[i].Text, true);
    }
  }
  ExpectEndedWith(0);
  EXPECT_EQ(RecordedBytes(Game, expected.size()), expected);
}

// One step of editing a line: keys by their tmux names sent in one go, or
// text typed as it is; then what the line shows and the cursor's column.
struct EditStep {
  std::vector<std::string> Keys;
  const char* Text;
  std::string Shown;
  int Column;
};
EditStep Typed(const char* text, std::string shown, int column) { return {{}, text, std::move(shown), column}; }
EditStep Pressed(std::vector<std::string> keys, std::string shown, int column) {
  return {std::move(keys), nullptr, std::move(shown), column};
}

struct EditingCase {
  const char* Name;
  std::vector<PlayerStep> Before;  // played first, line by line
  // When the first step is typed at a pause: the key of it that ends the
  // pause; the rest of that step is typed ahead.
  const char* PauseKey;
  std::vector<EditStep> Steps;
  std::string Line;  // what the game reads once Enter is pressed
};

// The command line and the answer line are edited at the terminal: after
// each key the window shows the line as it stands, with the cursor in its
// place, and Enter gives the game exactly that line.
TEST_F(Terminal, LinesAreEditedWithTheCursorKeysAndTheHistory) {
  const EditingCase cases[] = {
      {"history",
       {TypedLine("E"), TypedLine("X")},
       nullptr,
       {Pressed({"Up"}, "X", 1), Pressed({"Up"}, "E", 1), Pressed({"Down"}, "X", 1), Pressed({"Up"}, "E", 1)},
       "E"},
      {"editing in the middle of a line",
       {},
       nullptr,
       {Typed("get cins", "get cins", 8), Pressed({"Left", "Left", "Left"}, "get cins", 5), Typed("o", "get coins", 6)},
       "get coins"},
      {"Home and End",
       {},
       nullptr,
       {Typed("et coin", "et coin", 7), Pressed({"Home"}, "et coin", 0), Typed("g", "get coin", 1),
        Pressed({"End"}, "get coin", 8), Typed("s", "get coins", 9)},
       "get coins"},
      {"Ctrl-U, Ctrl-W, Ctrl-A and Ctrl-E",
       {},
       nullptr,
       {Typed("wrong", "wrong", 5), Pressed({"C-u"}, "", 0), Typed("get now coins", "get now coins", 13),
        Pressed({"Left", "Left", "Left", "Left", "Left"}, "get now coins", 8), Pressed({"C-w"}, "get coins", 4),
        Pressed({"C-a"}, "get coins", 0), Pressed({"C-e"}, "get coins", 9)},
       "get coins"},
      {"a full-width character rubbed out",
       {},
       nullptr,
       {Typed("中e", "中e", 3), Pressed({"Left"}, "中e", 2), Pressed({"BSpace"}, "e", 0)},
       "e"},
      {"the answer at the ferry",
       {TypedLine("quit")},
       nullptr,
       {Typed("y", "y", 1), Pressed({"BSpace"}, "", 0), Typed("n", "n", 1)},
       "n"},
      {"keys typed ahead of a pause's end",
       {TypedLine("quit"), TypedLine("n")},
       "a",
       {Typed("ax", "x", 1), Pressed({"BSpace"}, "", 0), Typed("e", "e", 1)},
       "e"},
      {"the ferry's answer is kept out of the history",
       {TypedLine("E"), TypedLine("quit"), TypedLine("n")},
       "x",
       {Typed("x", "", 0), Pressed({"Up"}, "quit", 4), Pressed({"Up"}, "E", 1)},
       "E"},
      {"keys typed ahead after an arrow ends a pause",
       {TypedLine("quit"), TypedLine("n")},
       "Up",
       {Pressed({"Up", "w"}, "w", 1)},
       "w"},
  };
  for (const EditingCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Start({.Seed = 0});
    const ModelScreen before = PlayAndCompare(c.Before, 0);
    std::vector<PlayerStep> played = c.Before;
    if (c.PauseKey != nullptr) {
      ASSERT_TRUE(before.AtPause);
      ASSERT_TRUE(WaitUntilWaitingForKey(Game));
      ASSERT_TRUE(StaysStill(Window(before.Screen)));
      played.push_back(KeyPress(c.PauseKey, c.Steps.front().Text != nullptr));
    }
    const std::string screen = PlayOnModelTerminal(played, 0).Screen;
    for (const EditStep& step : c.Steps) {
      if (step.Text != nullptr) {
        PressKey(Game, step.Text, true);
      } else {
        PressKeys(Game, step.Keys);
      }
      const std::string text = LastRows(screen + step.Shown, ScreenRows);
      const std::string shown = Window(screen + step.Shown);
      const std::string what = step.Text != nullptr ? step.Text : step.Keys.front();
      EXPECT_EQ(WaitToShow(shown), shown) << "after " << what;
      const auto row = std::count(text.begin(), text.end(), '\n');
      EXPECT_EQ(CursorPosition(Game), std::to_string(step.Column) + "," + std::to_string(row)) << "after " << what;
    }
    PressKey(Game, "Enter", false);
    played.push_back(TypedLine(c.Line));
    const ModelScreen read = PlayOnModelTerminal(played, 0);
    EXPECT_EQ(WaitToShow(Window(read.Screen)), Window(read.Screen)) << "after Enter";
    if (read.AtPause) {
      ASSERT_TRUE(WaitUntilWaitingForKey(Game));
      PressKey(Game, "x", true);
    }
    PressKey(Game, "C-d", false);
    ExpectEndedWith(0);
    ASSERT_FALSE(HasFailure());
  }
}

// In Big5 a full-width character is two bytes, the second one possibly
// ASCII, and two columns: one Backspace rubs it out whole. The pane is
// not Big5, so the bytes the game writes are what is checked.
TEST_F(Terminal, Big5FullWidthCharacterIsRubbedOutWhole) {
  Start({.Locale = "zh_TW.Big5", .Seed = 0, .RecordBytes = true});
  std::string expected = PlayOnModelTerminal({}, 0, TextEncoding::Big5).Bytes;
  ASSERT_EQ(RecordedBytes(Game, expected.size()), expected);
  // 功 (A5 5C), x, then Backspace twice, then e: the line is "e".
  const struct {
    const char* Bytes;
    const char* Written;  // what the game writes for it
  } keys[] = {
      {"\xa5\x5c", "\xa5\x5c"}, {"x", "x"}, {"\x7f", "\r\x1b[J\xa5\x5c"}, {"\x7f", "\r\x1b[J"}, {"e", "e"},
  };
  for (const auto& key : keys) {
    SendBytes(Game, key.Bytes);
    expected += key.Written;
    ASSERT_EQ(RecordedBytes(Game, expected.size()), expected) << "after " << ::testing::PrintToString(key.Bytes);
  }
  PressKey(Game, "Enter", false);
  // From here on as if "e" had been typed straight.
  const std::string typed = PlayOnModelTerminal({}, 0, TextEncoding::Big5).Bytes;
  const std::string moved = PlayOnModelTerminal({TypedLine("e")}, 0, TextEncoding::Big5).Bytes;
  expected += moved.substr(typed.size() + std::string("e").size());
  EXPECT_EQ(RecordedBytes(Game, expected.size()), expected);
  PressKey(Game, "C-d", false);
  ExpectEndedWith(0);
}

// Ctrl-Z in the middle of a line: after `fg` the window is drawn again
// with the line as it was and the cursor in its place, and editing goes on.
TEST_F(Terminal, FgDrawsTheLineBeingEditedAgain) {
  Start({.Seed = 0, .JobControl = true});
  const ModelScreen model = PlayAndCompare({TypedLine("E")}, 0);
  const std::string text = LastRows(model.Screen, ScreenRows);
  const std::string row = std::to_string(std::count(text.begin(), text.end(), '\n'));
  PressKey(Game, "get coisn", true);
  PressKeys(Game, {"Left", "Left"});
  const std::string editing = Window(model.Screen + "get coisn");
  ASSERT_EQ(WaitToShow(editing), editing);
  ASSERT_EQ(CursorPosition(Game), "7," + row);
  ASSERT_NO_FATAL_FAILURE(StopWithCtrlZ());
  BringBackTheGame(Game);
  EXPECT_EQ(WaitToShow(editing), editing) << "after fg";
  EXPECT_EQ(CursorPosition(Game), "7," + row) << "after fg";
  PressKeys(Game, {"Delete", "End", "s"});
  const std::string fixed = Window(model.Screen + "get coins");
  EXPECT_EQ(WaitToShow(fixed), fixed);
  PressKey(Game, "Enter", false);
  const std::string read = Window(PlayOnModelTerminal({TypedLine("E"), TypedLine("get coins")}, 0).Screen);
  EXPECT_EQ(WaitToShow(read), read);
  PressKey(Game, "C-d", false);
  ExpectEndedWith(0);
}

}  // namespace

namespace {

// A game kept with --save, ended at a terminal by Ctrl-C, by Ctrl-D at the
// prompt or by a kill, and started again with --save: the window shows
// what `fg` would redraw, the text since the last clear with the typed
// lines, and the game plays on as the one that was never stopped.
TEST_F(Terminal, AGameTakenUpWithSaveShowsTheWindowItLeftAndPlaysOn) {
  // Seed 282: an enemy east, a fight won over three pauses, ...
  const std::vector<PlayerStep> steps = {TypedLine("e"), TypedLine("fight"), KeyPress("x"),     KeyPress("y"),
                                         KeyPress("z"),  TypedLine("get"),   TypedLine("quit"), TypedLine("n"),
                                         KeyPress("x"),  TypedLine("quit"),  TypedLine("y"),    KeyPress("x")};
  constexpr std::uint32_t Seed = 282;
  const struct {
    const char* Name;
    std::size_t StopAfter;
    const char* Key;  // the key that stops the game, or nullptr for SIGKILL
    int Status;
  } cases[] = {
      {"Ctrl-C at a pause of the fight", 3, "C-c", 128 + SIGINT},
      {"killed at the prompt after the fight", 5, nullptr, 128 + SIGKILL},
      {"Ctrl-D at the prompt after a typed line", 6, "C-d", 0},
      {"Ctrl-C at the ferry's question", 7, "C-c", 128 + SIGINT},
      {"killed at the revival's pause", 8, nullptr, 128 + SIGKILL},
  };
  const std::string save =
      (std::filesystem::temp_directory_path() / ("ninerooms-terminal-save-" + std::to_string(getpid()))).string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove(save);
    ShellScreen.reset();
    Start({.Seed = Seed, .Arguments = "--save '" + save + "'"});
    const ModelScreen model =
        PlayAndCompare({steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(c.StopAfter)}, Seed);
    if (model.AtPause) {
      ASSERT_TRUE(WaitUntilWaitingForKey(Game));
    }
    if (c.Key != nullptr) {
      PressKey(Game, c.Key, false);
    } else {
      ASSERT_EQ(kill(GamePid(Game), SIGKILL), 0);
    }
    ASSERT_EQ(WaitForStatus(Game), c.Status);
    Start({.Arguments = "--save '" + save + "'"});
    ShellScreen = "";
    EXPECT_EQ(WaitToShow(Window(model.Screen)), Window(model.Screen)) << "as taken up";
    EXPECT_TRUE(PlayAndCompare(steps, Seed, c.StopAfter).GameOver);
    ExpectEndedWith(0);
    EXPECT_TRUE(ReadWholeFile(save).ends_with("\nend\n"));
    ASSERT_FALSE(HasFailure());
  }
  std::filesystem::remove(save);
}

}  // namespace

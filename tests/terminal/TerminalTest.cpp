// The real executable in a real terminal (tmux), as a player sees it.
#include <gtest/gtest.h>
#include <signal.h>

#include "game/GameState.h"
#include "terminal/TerminalModel.h"
#include "terminal/Tmux.h"

namespace {

using namespace std::chrono_literals;

const std::string CentreRoom =
    "這裡是中間的房間。\n"
    "此地的出口有( e：東方 w：西方 s：南方 n：北方 )\n"
    "你目前身上有 0 枚金幣。\n"
    "\n"
    "接下來該做什麼好呢？\n";

// What a window of `rows` rows shows of `text` (the cursor's row last).
std::string LastRows(const std::string& text, int rows) {
  std::size_t start = text.size();
  for (int row = 0; row < rows && start != std::string::npos && start > 0; ++row) {
    start = text.rfind('\n', start - 1);
  }
  return start == std::string::npos ? text : text.substr(start + 1);
}

// The model's screen as the window shows it: its last rows, normalised.
std::string Window(const std::string& screen) { return NormalisedScreen(LastRows(screen, ScreenRows)); }

class Terminal : public ::testing::Test {
 protected:
  void TearDown() override { StopTmux(Game); }

  void Start(const TmuxLaunch& launch) {
    StopTmux(Game);
    Game = StartGameInTmux(launch);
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
    std::string expected = Window(model.Screen);
    EXPECT_EQ(WaitForScreen(Game, expected), expected) << "at the start";
    for (std::size_t i = from; i < steps.size(); ++i) {
      const PlayerStep& step = steps[i];
      if (model.AtPause) {
        EXPECT_TRUE(WaitUntilWaitingForKey(Game)) << "no pause before \"" << step.Text << "\"";
        EXPECT_TRUE(ScreenStaysFor(Game, 1s)) << "the screen changed during a pause, before \"" << step.Text << "\"";
      }
      Send(step);
      played.push_back(step);
      model = PlayOnModelTerminal(played, seed);
      expected = Window(model.Screen);
      const std::string screen = WaitForScreen(Game, expected);
      EXPECT_EQ(screen, expected) << "after \"" << step.Text << "\"";
      if (screen != expected) {
        break;
      }
    }
    return model;
  }

  TmuxGame Game;
};

TEST_F(Terminal, FirstScreenIsTheCentreRoomAndThePrompt) {
  if (const auto missing = MissingTerminalTools(false)) {
    GTEST_SKIP() << *missing;
  }
  Start({});
  EXPECT_EQ(WaitForScreen(Game, CentreRoom), CentreRoom);
  EXPECT_EQ(CursorPosition(Game), "0,5");
}

TEST_F(Terminal, MoveClearsTheWindow) {
  if (const auto missing = MissingTerminalTools(true)) {
    GTEST_SKIP() << *missing;
  }
  Start({.PinnedClock = true});
  // Enough wrong input to push the first rows into the scroll-back, which
  // the clear must empty too.
  std::vector<PlayerStep> steps(ScreenRows / 2, TypedLine("E"));
  PlayAndCompare(steps, PinnedSeed);
  EXPECT_GT(HistoryRows(Game), 0);
  steps.push_back(TypedLine("e"));
  const ModelScreen model = PlayAndCompare(steps, PinnedSeed, steps.size() - 1);
  EXPECT_EQ(model.Screen.rfind("這裡是右邊的房間。\n此地的出口有( w：西方 s：南方 n：北方 )\n", 0), 0U);
  EXPECT_EQ(HistoryRows(Game), 0);
}

// After a revival the next thing read is the first command of the new life;
// a key kept from the pause would turn "e" into a wrong input. (That the key
// is not echoed shows at the ferry, where no clear follows the pause.)
TEST_F(Terminal, PauseWaitsForOneKeyThatIsNotKept) {
  if (const auto missing = MissingTerminalTools(true)) {
    GTEST_SKIP() << *missing;
  }
  const PlayerStep keys[] = {KeyPress("x"), KeyPress("Up", false), KeyPress("中"), KeyPress("Space", false)};
  for (const PlayerStep& key : keys) {
    SCOPED_TRACE("key " + key.Text);
    Start({.PinnedClock = true});
    const ModelScreen model = PlayAndCompare({TypedLine("quit"), TypedLine("n"), key, TypedLine("e")}, PinnedSeed);
    EXPECT_EQ(model.Screen.rfind("這裡是右邊的房間。\n", 0), 0U);
    EXPECT_EQ(model.Screen.find("錯誤的輸入！"), std::string::npos);
    ASSERT_FALSE(HasFailure());
  }
}

TEST_F(Terminal, RevivalClearsTheWindowAndTakesTheCoins) {
  if (const auto missing = MissingTerminalTools(true)) {
    GTEST_SKIP() << *missing;
  }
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

  Start({.PinnedClock = true});
  const ModelScreen last = PlayAndCompare(steps, PinnedSeed);
  EXPECT_EQ(last.Screen.rfind(x == 2 ? "這裡是右邊的房間。\n" : "這裡是中間的房間。\n", 0), 0U);
  EXPECT_NE(last.Screen.find("你目前身上有 0 枚金幣。\n"), std::string::npos);
}

TEST_F(Terminal, SignalDuringAPauseRestoresTheTerminal) {
  if (const auto missing = MissingTerminalTools(false)) {
    GTEST_SKIP() << *missing;
  }
  const struct {
    const char* Name;
    int Signal;
  } cases[] = {{"Ctrl-C", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGKILL", SIGKILL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Start({});
    const ModelScreen model = PlayAndCompare({TypedLine("quit"), TypedLine("n")}, 0);
    ASSERT_TRUE(model.AtPause);
    ASSERT_TRUE(WaitUntilWaitingForKey(Game));
    if (c.Signal == SIGINT) {
      PressKey(Game, "C-c", false);
    } else {
      ASSERT_EQ(kill(GamePid(Game), c.Signal), 0);
    }
    const std::optional<int> status = WaitForStatus(Game);
    ASSERT_TRUE(status.has_value()) << "the game did not end";
    EXPECT_EQ(*status, 128 + c.Signal);
    if (c.Signal == SIGKILL) {
      // No handler sees this one: the pause's settings stay, and the
      // comparison below is one that can fail.
      EXPECT_NE(TerminalAfter(Game), TerminalBefore(Game));
    } else {
      EXPECT_EQ(TerminalAfter(Game), TerminalBefore(Game));
    }
  }
}

// Ctrl-Z at a pause hands the shell its terminal back as it was; `fg` puts
// the game back to waiting for a single key.
TEST_F(Terminal, CtrlZDuringAPauseGivesTheTerminalBack) {
  if (const auto missing = MissingTerminalTools(false)) {
    GTEST_SKIP() << *missing;
  }
  Start({.JobControl = true});
  const std::vector<PlayerStep> steps = {TypedLine("quit"), TypedLine("n"), KeyPress("x"),
                                         TypedLine("quit"), TypedLine("y"), KeyPress("x")};
  ASSERT_TRUE(PlayAndCompare({steps.begin(), steps.begin() + 2}, 0).AtPause);
  ASSERT_TRUE(WaitUntilWaitingForKey(Game));
  PressKey(Game, "C-z", false);
  const std::optional<std::string> stopped = TerminalWhileStopped(Game);
  ASSERT_TRUE(stopped.has_value()) << "the game did not stop";
  EXPECT_EQ(*stopped, TerminalBefore(Game));
  BringBackTheGame(Game);
  ASSERT_TRUE(WaitUntilWaitingForKey(Game)) << "the pause did not go on after fg";
  PressKey(Game, steps[2].Text, true);
  const ModelScreen model = PlayAndCompare(steps, 0, 3);
  EXPECT_TRUE(model.GameOver);
  const std::optional<int> status = WaitForStatus(Game);
  ASSERT_TRUE(status.has_value()) << "the game did not end";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(TerminalAfter(Game), TerminalBefore(Game));
}

TEST_F(Terminal, FerryWaitsForAKeyAndReturnsToTheShell) {
  if (const auto missing = MissingTerminalTools(false)) {
    GTEST_SKIP() << *missing;
  }
  Start({});
  const ModelScreen model = PlayAndCompare({TypedLine("quit"), TypedLine("y"), KeyPress("x")}, 0);
  EXPECT_TRUE(model.GameOver);
  const std::optional<int> status = WaitForStatus(Game);
  ASSERT_TRUE(status.has_value()) << "the game did not end";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(TerminalAfter(Game), TerminalBefore(Game));
  // The key is not echoed after the request.
  EXPECT_EQ(CaptureScreen(Game),
            "你已經死了！三途之川的船在前方等著你，要上船嗎？(y/n)\n"
            "y\n"
            "擺渡人拉拉：你好！你好！\n"
            "擺渡人拉拉：抱抱！\n"
            "擺渡人拉拉：說．再．見！\n"
            "擺渡人拉拉：再見！\n"
            "請按任意鍵繼續……\n");
  EXPECT_EQ(CursorPosition(Game), "0,7");
}

TEST_F(Terminal, EndOfInputEndsTheGameWithStatusZero) {
  if (const auto missing = MissingTerminalTools(false)) {
    GTEST_SKIP() << *missing;
  }
  const std::vector<PlayerStep> before[] = {
      {}, {TypedLine("quit")}, {TypedLine("quit"), TypedLine("n"), KeyPress("x")}};
  for (const auto& steps : before) {
    SCOPED_TRACE(steps.size());
    Start({});
    PlayAndCompare(steps, 0);
    PressKey(Game, "C-d", false);
    const std::optional<int> status = WaitForStatus(Game);
    ASSERT_TRUE(status.has_value()) << "the game did not end";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(TerminalAfter(Game), TerminalBefore(Game));
  }
}

TEST_F(Terminal, Big5LocaleSendsBig5Bytes) {
  if (const auto missing = MissingTerminalTools(false)) {
    GTEST_SKIP() << *missing;
  }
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
  const std::optional<int> status = WaitForStatus(Game);
  ASSERT_TRUE(status.has_value()) << "the game did not end";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(RecordedBytes(Game, expected.size()), expected);
}

}  // namespace

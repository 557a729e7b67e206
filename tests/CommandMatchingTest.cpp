// What a line typed at the command prompt does: which command takes it, as
// the player sees it. The room holds coins, so that each command tells
// itself apart: a move goes somewhere, a pick-up takes the coins or asks
// what to take, and fight, flee and drop each refuse in their own words.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "game/CommandReader.h"
#include "game/GameState.h"
#include "support/ExpectedText.h"
#include "support/GameSeams.h"
#include "support/MemoryConsole.h"
#include "support/PrintedName.h"

namespace {

// What a line did: what it wrote and the state it left.
struct Done {
  std::string Written;
  std::int64_t Gold;
  std::int16_t Event;
  std::int32_t Found;
  std::int32_t X;
  std::int32_t Y;
  bool operator==(const Done&) const = default;
};

void PrintTo(const Done& d, std::ostream* out) {
  *out << "Gold " << d.Gold << ", EventState " << d.Event << ", FoundCoins " << d.Found << ", at " << d.X << "," << d.Y
       << ", written:\n"
       << d.Written;
}

// What a line should do, by name.
struct Effect {
  const char* What;
  Done Result;
};

const std::string& Prompt = CommandPrompt;
const std::string Clear(ClearMark);

// The room the line is typed in: 40 coins carried, 137 on the floor, the
// player in the middle of the grid.
constexpr std::int64_t Carried = 40;
constexpr std::int32_t OnTheFloor = 137;

// A move or a quit ends the turn, so the screen is cleared; every other
// command prompts again, and the input then ends.
Effect Stays(const char* what, const std::string& said) {
  return {what, {Prompt + said + Prompt, Carried, EVENT_COINS, OnTheFloor, 1, 1}};
}
Effect Moves(const char* what, std::int32_t x, std::int32_t y) {
  return {what, {Prompt + Clear, Carried, EVENT_COINS, OnTheFloor, x, y}};
}

const Effect GoesEast = Moves("goes east", 2, 1);
const Effect GoesWest = Moves("goes west", 0, 1);
const Effect GoesSouth = Moves("goes south", 1, 0);
const Effect GoesNorth = Moves("goes north", 1, 2);
const Effect PicksUpTheCoins{
    "picks up the coins",
    {Prompt + "\n你撿起了 137 枚金幣，身上金幣共有 177 枚\n" + Prompt, Carried + OnTheFloor, EVENT_NONE, 0, 1, 1}};
const Effect AsksWhatToPickUp = Stays("asks what to pick up", "你想要撿起什麼？\n");
const Effect AsksWhomToFight = Stays("asks whom to fight", "你想要跟誰戰鬥？\n");
const Effect AsksWhyFlee = Stays("asks why flee", "房間裡有小強嗎？跑那麼快做什麼？\n");
const Effect AsksWhyDrop = Stays("asks why drop the coins", "你傻了嗎？沒事把金幣丟到地上做什麼？\n");
const Effect Quits{"quits", {Prompt + Clear, Carried, EVENT_DEAD, OnTheFloor, 1, 1}};
const Effect IsWrongInput = Stays("is wrong input", "錯誤的輸入！\n");

struct LineCase {
  std::string Line;  // as the reader gets it: typed with a line feed after it
  const Effect& Does;
};

void PrintTo(const LineCase& c, std::ostream* out) {
  *out << '"';
  for (const char ch : c.Line) {
    if (ch == '\t') {
      *out << "\\t";
    } else if (ch == '\r') {
      *out << "\\r";
    } else {
      *out << ch;
    }
  }
  *out << "\" " << c.Does.What;
}

Done Type(const std::string& line) {
  // A line that ends in a CR keeps it only when another CR comes before
  // the line feed: CR LF is one line end.
  const std::string typed = line + (line.ends_with('\r') ? "\r\n" : "\n");
  Done done{"", 0, 0, 0, 1, 1};
  done.Written = OnMemoryConsole(typed, [&done] {
    Gold = Carried;
    EventState = EVENT_COINS;
    FoundCoins = OnTheFloor;
    ReadCommand(done.X, done.Y);
  });
  done.Gold = Gold;
  done.Event = EventState;
  done.Found = FoundCoins;
  ResetGameState();
  return done;
}

class CommandMatching : public testing::TestWithParam<LineCase> {};

TEST_P(CommandMatching, DoesWhatItsCommandDoes) {
  const LineCase& c = GetParam();
  EXPECT_EQ(Type(c.Line), c.Does.Result) << c.Does.What;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandMatching,
    testing::Values(
        // A move, fight, flee, drop or quit is its exact word.
        LineCase{"e", GoesEast}, LineCase{"w", GoesWest}, LineCase{"s", GoesSouth}, LineCase{"n", GoesNorth},
        LineCase{"fight", AsksWhomToFight}, LineCase{"flee", AsksWhyFlee}, LineCase{"drop", AsksWhyDrop},
        LineCase{"quit", Quits},
        // "get" or "g" alone, or after it a blank and then blanks only or
        // "coins" among blanks, picks up the coins.
        LineCase{"get coins", PicksUpTheCoins}, LineCase{"g coins", PicksUpTheCoins}, LineCase{"get", PicksUpTheCoins},
        LineCase{"g", PicksUpTheCoins}, LineCase{"get ", PicksUpTheCoins}, LineCase{"get    ", PicksUpTheCoins},
        LineCase{"g ", PicksUpTheCoins}, LineCase{"g   ", PicksUpTheCoins}, LineCase{"get   coins  ", PicksUpTheCoins},
        LineCase{"g  coins ", PicksUpTheCoins},
        // After the blank, any other name asks what to pick up; a tab
        // belongs to the name.
        LineCase{"get gold coins", AsksWhatToPickUp}, LineCase{"get  gold  coins ", AsksWhatToPickUp},
        LineCase{"get Coins", AsksWhatToPickUp}, LineCase{"g x", AsksWhatToPickUp},
        LineCase{"get \tcoins", AsksWhatToPickUp}, LineCase{"get coins\t", AsksWhatToPickUp},
        // Anything else is wrong input: no blank after the word, another
        // case, a blank before or after a word, a CR kept in the line.
        LineCase{"gets", IsWrongInput}, LineCase{"getcoins", IsWrongInput}, LineCase{"get\tcoins", IsWrongInput},
        LineCase{"get\t", IsWrongInput}, LineCase{"E", IsWrongInput}, LineCase{" e", IsWrongInput},
        LineCase{"e ", IsWrongInput}, LineCase{"", IsWrongInput}, LineCase{"ge", IsWrongInput},
        LineCase{"Fight", IsWrongInput}, LineCase{"quit ", IsWrongInput}, LineCase{" get coins", IsWrongInput},
        LineCase{"e\r", IsWrongInput}),
    PrintedName<LineCase>);

}  // namespace

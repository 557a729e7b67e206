// The rules of each action, one table row per case, with the numbers the
// rules give: the coins and the event before and after, the draws made, in
// their order, and every line written. The lines are written here from the
// rules, not recorded from the game, so a changed rule cannot be recorded
// into agreement.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "game/CommandReader.h"
#include "game/GameState.h"
#include "game/MainLoop.h"
#include "game/Random.h"
#include "support/ChosenDraws.h"
#include "support/ExpectedText.h"
#include "support/GameSeams.h"
#include "support/MemoryConsole.h"
#include "support/TranscriptFiles.h"

namespace {

struct State {
  std::int64_t Gold;
  std::int16_t Event;
  std::int32_t Found;
  bool operator==(const State&) const = default;
};

void PrintTo(const State& s, std::ostream* out) {
  *out << "Gold " << s.Gold << ", EventState " << s.Event << ", FoundCoins " << s.Found;
}

struct RuleCase {
  const char* Name;
  State Before;
  std::vector<int> Draws;  // every draw the action makes, in order, as the generator gives it
  std::string Typed;       // at the command prompt; empty for the event roll
  State After;
  std::string Written;
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.Name; }

std::string TestName(const testing::TestParamInfo<RuleCase>& info) { return AsTestName(info.param.Name); }

// What an action did: the bytes written, the state after it, and where the
// player stands.
struct Told {
  std::string Written;
  State After;
  std::int32_t X;
  std::int32_t Y;
  int NextDraw;  // the generator's draw after the action's own
};

Told Tell(const RuleCase& c, const std::vector<int>& draws) {
  const std::uint32_t seed = SeedGiving(draws);
  Told told{"", {}, 1, 1, 0};
  told.Written = OnMemoryConsole(c.Typed, [&c, seed, &told] {
    Gold = c.Before.Gold;
    EventState = c.Before.Event;
    FoundCoins = c.Before.Found;
    SeedRandom(seed);
    if (c.Typed.empty()) {
      RollEvent();
    } else {
      ReadCommand(told.X, told.Y);
    }
  });
  told.NextDraw = Random();
  told.After = State{Gold, EventState, FoundCoins};
  ResetGameState();
  return told;
}

void Play(const RuleCase& c) {
  const Told told = Tell(c, c.Draws);
  EXPECT_EQ(told.Written, c.Written);
  EXPECT_EQ(told.After, c.After);
  EXPECT_EQ(told.NextDraw, DrawsFrom(SeedGiving(c.Draws), c.Draws.size() + 1).back())
      << "the action made other than " << c.Draws.size() << " draws";
  EXPECT_EQ(told.X, 1);
  EXPECT_EQ(told.Y, 1);
  // A game that drew in the other order must tell another story, or the
  // row could not tell the order.
  if (c.Draws.size() == 2) {
    const Told swapped = Tell(c, {c.Draws[1], c.Draws[0]});
    EXPECT_TRUE(swapped.Written != told.Written || swapped.After != told.After)
        << "the row's draws tell one story in either order";
  }
}

const std::string& Prompt = CommandPrompt;
const std::string Pause(PauseMark);
const std::string Clear(ClearMark);

// Each row: its name; Gold, EventState and FoundCoins before; the draws as
// the generator gives them (0 to 32767); the lines typed; the three values
// after; and every byte written, with "[pause]" and "[clear]" lines for the
// pauses and clears. Each draw is chosen so that a rule with another
// modulus, offset or comparison would tell another story: the comment
// beside it gives its remainders.
class Rules : public testing::TestWithParam<RuleCase> {};

TEST_P(Rules, WriteAndChangeWhatTheRulesSay) { Play(GetParam()); }

// A flight works on an even draw and otherwise costs a tenth of the coins,
// rounded down; it never ends the turn. The escaping draw is not a multiple
// of 3 and the failing ones are, so a modulus of 3 (or 1) turns some row
// round; 9, 10, 29 and 500 coins tell a tenth from a ninth or an eleventh,
// and rounding down from rounding.
INSTANTIATE_TEST_SUITE_P(
    Flee, Rules,
    testing::Values(RuleCase{"escapes",
                             {25, EVENT_ENEMY, 7},
                             {20462},  // % 2 = 0; % 3 = 2
                             "flee\n",
                             {25, EVENT_NONE, 7},
                             Prompt + "你成功地逃跑了！\n" + Prompt},
                    RuleCase{"fails with 0 coins",
                             {0, EVENT_ENEMY, 7},
                             {303},  // % 2 = 1; % 3 = 0
                             "flee\n",
                             {0, EVENT_ENEMY, 7},
                             Prompt + "你逃跑失敗了！忙亂中掉了 0 枚金幣！\n身上剩下 0 枚金幣\n" + Prompt},
                    RuleCase{"fails with 9 coins",
                             {9, EVENT_ENEMY, 7},
                             {12345},  // % 2 = 1; % 3 = 0
                             "flee\n",
                             {9, EVENT_ENEMY, 7},
                             Prompt + "你逃跑失敗了！忙亂中掉了 0 枚金幣！\n身上剩下 9 枚金幣\n" + Prompt},
                    RuleCase{"fails with 10 coins",
                             {10, EVENT_ENEMY, 7},
                             {9999},  // % 2 = 1; % 3 = 0
                             "flee\n",
                             {9, EVENT_ENEMY, 7},
                             Prompt + "你逃跑失敗了！忙亂中掉了 1 枚金幣！\n身上剩下 9 枚金幣\n" + Prompt},
                    RuleCase{"fails with 29 coins",
                             {29, EVENT_ENEMY, 7},
                             {32757},  // % 2 = 1; % 3 = 0
                             "flee\n",
                             {27, EVENT_ENEMY, 7},
                             Prompt + "你逃跑失敗了！忙亂中掉了 2 枚金幣！\n身上剩下 27 枚金幣\n" + Prompt},
                    RuleCase{"fails with 500 coins",
                             {500, EVENT_ENEMY, 7},
                             {4521},  // % 2 = 1; % 3 = 0
                             "flee\n",
                             {450, EVENT_ENEMY, 7},
                             Prompt + "你逃跑失敗了！忙亂中掉了 50 枚金幣！\n身上剩下 450 枚金幣\n" + Prompt},
                    RuleCase{"with no enemy draws nothing",
                             {25, EVENT_NONE, 7},
                             {},
                             "flee\n",
                             {25, EVENT_NONE, 7},
                             Prompt + "房間裡有小強嗎？跑那麼快做什麼？\n" + Prompt},
                    RuleCase{"with coins on the floor draws nothing",
                             {25, EVENT_COINS, 7},
                             {},
                             "flee\n",
                             {25, EVENT_COINS, 7},
                             Prompt + "房間裡有小強嗎？跑那麼快做什麼？\n" + Prompt}),
    TestName);

// Handing over takes every coin; a draw that is 0 modulo 10 kills, with two
// pauses, and ends the turn; anything else lets the player go after one
// pause. The surviving draws are multiples of 9 and of 11 and the fatal one
// is neither, so a modulus of 9 or 11 turns every row round; a fate of 1
// survives, so only a 0 kills.
INSTANTIATE_TEST_SUITE_P(
    Drop, Rules,
    testing::Values(RuleCase{"is survived",
                             {137, EVENT_ENEMY, 7},
                             {31779},  // % 10 = 9; % 9 = 0, % 11 = 0
                             "drop\n",
                             {0, EVENT_NONE, 7},
                             Prompt + "你將身上的金幣全部交出！\n丁丁心情不錯放了你一馬。\n" + Pause + Prompt},
                    RuleCase{"is survived with no coins",
                             {0, EVENT_ENEMY, 7},
                             {32571},  // % 10 = 1; % 9 = 0, % 11 = 0
                             "drop\n",
                             {0, EVENT_NONE, 7},
                             Prompt + "你將身上的金幣全部交出！\n丁丁心情不錯放了你一馬。\n" + Pause + Prompt},
                    RuleCase{"is fatal",
                             {137, EVENT_ENEMY, 7},
                             {23450},  // % 10 = 0; % 9 = 5, % 11 = 9
                             "drop\n",
                             {0, EVENT_DEAD, 7},
                             Prompt +
                                 "你將身上的金幣全部交出！\n丁丁對你的總財產感到不滿意，隨手用雷射光刀砍死了你！！\n" +
                                 Pause + "你掛了！Game Over！\n" + Pause + Clear},
                    RuleCase{"with no enemy draws nothing",
                             {137, EVENT_NONE, 7},
                             {},
                             "drop\n",
                             {137, EVENT_NONE, 7},
                             Prompt + "你傻了嗎？沒事把金幣丟到地上做什麼？\n" + Prompt}),
    TestName);

const std::string Attack = "你向丁丁發起了攻擊！！\n";

// The scene is drawn first, the loot second, also when the fight is lost;
// each scene line is followed by a pause, the loot lines are not. Each
// scene's draw gives another scene modulo 5 or 7, and each loot draw, being
// 500 or more, another amount modulo 499 or 501; scene 2 is won and scene 3
// lost, which fixes where winning ends.
INSTANTIATE_TEST_SUITE_P(
    Fight, Rules,
    testing::Values(
        RuleCase{"scene 0 is won",
                 {40, EVENT_ENEMY, 7},
                 {19998, 30500},  // % 6 = 0 (% 5 = 3, % 7 = 6); % 500 = 0 (% 499 = 61, % 501 = 440)
                 "fight\n",
                 {41, EVENT_NONE, 7},
                 Prompt + Attack + "丁丁將雷射光刀向你扔過來！！\n" + Pause + "你閃過了雷射光刀！！\n" + Pause +
                     "丁丁手無寸鐵！！你幹掉了丁丁！！\n" + Pause +
                     "你掠奪了丁丁的屍體，得到了 1 枚金幣。\n\n身上金幣共有 41 枚\n" + Prompt},
        RuleCase{"scene 1 is won",
                 {40, EVENT_ENEMY, 7},
                 {7003, 12999},  // % 6 = 1 (% 5 = 3, % 7 = 3); % 500 = 499 (% 499 = 25, % 501 = 474)
                 "fight\n",
                 {540, EVENT_NONE, 7},
                 Prompt + Attack + "丁丁突發性腦殘！將雷射光刀送給了你！！\n" + Pause +
                     "你使用丁丁的雷射光刀幹掉了丁丁！！\n" + Pause +
                     "你掠奪了丁丁的屍體，得到了 500 枚金幣。\n\n身上金幣共有 540 枚\n" + Prompt},
        RuleCase{"scene 2 is won",
                 {40, EVENT_ENEMY, 7},
                 {26006, 8136},  // % 6 = 2 (% 5 = 1, % 7 = 1); % 500 = 136 (% 499 = 152, % 501 = 120)
                 "fight\n",
                 {177, EVENT_NONE, 7},
                 Prompt + Attack + "丁丁舉起雷射光刀向你衝了過來！\n" + Pause + "你輕巧地閃開了丁丁的攻擊！\n" + Pause +
                     "丁丁不小心踢到石頭跌倒了！！丁丁的雷射光刀刺中了自己！！\n" + Pause + "丁丁死了！\n" + Pause +
                     "你掠奪了丁丁的屍體，得到了 137 枚金幣。\n\n身上金幣共有 177 枚\n" + Prompt},
        RuleCase{"scene 3 is lost",
                 {40, EVENT_ENEMY, 7},
                 {2997, 21845},  // % 6 = 3 (% 5 = 2, % 7 = 1)
                 "fight\n",
                 {40, EVENT_DEAD, 7},
                 Prompt + Attack + "丁丁將雷射光刀向你扔過來！！\n" + Pause + "你被丁丁的雷射光刀射中了！！\n" + Pause +
                     "你掛了！Game Over！\n" + Pause + Clear},
        RuleCase{"scene 4 is lost",
                 {40, EVENT_ENEMY, 7},
                 {31006, 2718},  // % 6 = 4 (% 5 = 1, % 7 = 3)
                 "fight\n",
                 {40, EVENT_DEAD, 7},
                 Prompt + Attack + "丁丁突發性腦殘！將雷射光刀送給了你！！\n" + Pause +
                     "你舉起丁丁的雷射光刀往丁丁頭上砍去！！\n" + Pause + "丁丁空手入白刃！！將雷射光刀搶了回去！！\n" +
                     Pause + "你手無寸鐵，被丁丁用雷射光刀砍死了！\n" + Pause + "你掛了！Game Over！\n" + Pause +
                     Clear},
        RuleCase{"scene 5 is lost",
                 {40, EVENT_ENEMY, 7},
                 {17003, 14142},  // % 6 = 5 (% 5 = 3, % 7 = 0)
                 "fight\n",
                 {40, EVENT_DEAD, 7},
                 Prompt + Attack + "丁丁舉起雷射光刀向你衝了過來！\n" + Pause +
                     "丁丁不小心踢到石頭跌倒了！！手中雷射光刀飛射而出！\n" + Pause +
                     "你被丁丁甩出來的雷射光刀刺中了！！\n" + Pause + "你掛了！Game Over！\n" + Pause + Clear},
        RuleCase{"with no enemy draws nothing",
                 {40, EVENT_NONE, 7},
                 {},
                 "fight\n",
                 {40, EVENT_NONE, 7},
                 Prompt + "你想要跟誰戰鬥？\n" + Prompt},
        RuleCase{"with coins on the floor draws nothing",
                 {40, EVENT_COINS, 7},
                 {},
                 "fight\n",
                 {40, EVENT_COINS, 7},
                 Prompt + "你想要跟誰戰鬥？\n" + Prompt}),
    TestName);

const std::string PickedUp = Prompt + "\n你撿起了 137 枚金幣，身上金幣共有 177 枚\n" + Prompt;
const std::string WhatToPickUp = Prompt + "你想要撿起什麼？\n" + Prompt;
const std::string NothingThere = Prompt + "地上並沒有任何東西。\n" + Prompt;
constexpr State CoinsLie{40, EVENT_COINS, 137};
constexpr State CoinsTaken{177, EVENT_NONE, 0};

// Every way of naming the coins, and of naming something else; a pick-up
// draws nothing and never ends the turn.
INSTANTIATE_TEST_SUITE_P(
    PickUp, Rules,
    testing::Values(
        RuleCase{"get coins", CoinsLie, {}, "get coins\n", CoinsTaken, PickedUp},
        RuleCase{"g coins", CoinsLie, {}, "g coins\n", CoinsTaken, PickedUp},
        RuleCase{"get", CoinsLie, {}, "get\n", CoinsTaken, PickedUp},
        RuleCase{"g", CoinsLie, {}, "g\n", CoinsTaken, PickedUp},
        RuleCase{"get and blanks", CoinsLie, {}, "get   \n", CoinsTaken, PickedUp},
        RuleCase{"g and a blank", CoinsLie, {}, "g \n", CoinsTaken, PickedUp},
        RuleCase{"get coins among blanks", CoinsLie, {}, "get   coins  \n", CoinsTaken, PickedUp},
        RuleCase{"g coins among blanks", CoinsLie, {}, "g  coins \n", CoinsTaken, PickedUp},
        RuleCase{"get gold coins", CoinsLie, {}, "get gold coins\n", CoinsLie, WhatToPickUp},
        RuleCase{"get Coins", CoinsLie, {}, "get Coins\n", CoinsLie, WhatToPickUp},
        RuleCase{"g x", CoinsLie, {}, "g x\n", CoinsLie, WhatToPickUp},
        RuleCase{"a tab is part of the name", CoinsLie, {}, "get \tcoins\n", CoinsLie, WhatToPickUp},
        RuleCase{"gets is no pick-up", CoinsLie, {}, "gets\n", CoinsLie, Prompt + "錯誤的輸入！\n" + Prompt},
        RuleCase{"getcoins is no pick-up", CoinsLie, {}, "getcoins\n", CoinsLie, Prompt + "錯誤的輸入！\n" + Prompt},
        RuleCase{
            "twice", CoinsLie, {}, "get coins\nget coins\n", CoinsTaken, PickedUp + "地上並沒有任何東西。\n" + Prompt},
        RuleCase{"with the enemy", {40, EVENT_ENEMY, 137}, {}, "get coins\n", {40, EVENT_ENEMY, 137}, NothingThere},
        RuleCase{"in an empty room", {40, EVENT_NONE, 137}, {}, "get coins\n", {40, EVENT_NONE, 137}, NothingThere},
        RuleCase{"onto a total beyond 32 bits",
                 {9000000000, EVENT_COINS, 500},
                 {},
                 "g\n",
                 {9000000500, EVENT_NONE, 0},
                 Prompt + "\n你撿起了 500 枚金幣，身上金幣共有 9000000500 枚\n" + Prompt}),
    TestName);

const std::string EnemyComes =
    "丁丁！人才丁丁出現了！丁丁拿起雷射光刀向你發起攻擊！！！\n"
    "丁丁：丁丁是丁丁！丁丁是棒棒棒！丁丁是丁丁！雷此渡了虧機霍！！\n"
    "你可以選擇戰鬥(fight)、逃走(flee)或將金幣全部交出(drop)。\n"
    "\n";

// The roll replaces whatever the last room held; only coins draw a second
// time, for the amount, and a stale amount is otherwise left alone. No
// event's draw gives that event modulo 2 or 4, and the amounts' draws are
// the fight's loot draws.
INSTANTIATE_TEST_SUITE_P(
    EventRoll, Rules,
    testing::Values(RuleCase{"brings nothing",
                             {40, EVENT_COINS, 42},
                             {13335},  // % 3 = 0 (% 2 = 1, % 4 = 3)
                             "",
                             {40, EVENT_NONE, 42},
                             ""},
                    RuleCase{"brings 137 coins",
                             {40, EVENT_NONE, 42},
                             {4000, 8136},  // % 3 = 1 (% 2 = 0, % 4 = 0); % 500 = 136 (% 499 = 152, % 501 = 120)
                             "",
                             {40, EVENT_COINS, 137},
                             "在地上發現了金幣 137 枚，要撿(get coins)嗎？\n\n"},
                    RuleCase{"brings 1 coin",
                             {40, EVENT_NONE, 42},
                             {22000, 30500},  // % 3 = 1 (% 2 = 0, % 4 = 0); % 500 = 0 (% 499 = 61, % 501 = 440)
                             "",
                             {40, EVENT_COINS, 1},
                             "在地上發現了金幣 1 枚，要撿(get coins)嗎？\n\n"},
                    RuleCase{"brings 500 coins",
                             {40, EVENT_NONE, 42},
                             {14998, 12999},  // % 3 = 1 (% 2 = 0, % 4 = 2); % 500 = 499 (% 499 = 25, % 501 = 474)
                             "",
                             {40, EVENT_COINS, 500},
                             "在地上發現了金幣 500 枚，要撿(get coins)嗎？\n\n"},
                    RuleCase{"brings the enemy",
                             {40, EVENT_COINS, 42},
                             {29645},  // % 3 = 2 (% 2 = 1, % 4 = 1)
                             "",
                             {40, EVENT_ENEMY, 42},
                             EnemyComes}),
    TestName);

}  // namespace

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

// A draw reduced as its caller reduces it: Random() % Modulus == Remainder.
struct Draw {
  int Modulus;
  int Remainder;
};

struct RuleCase {
  const char* Name;
  State Before;
  std::vector<Draw> Draws;  // every draw the action makes, in order
  std::string Typed;        // at the command prompt; empty for the event roll
  State After;
  std::string Written;
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.Name; }

std::string TestName(const testing::TestParamInfo<RuleCase>& info) { return AsTestName(info.param.Name); }

// A seed whose first draws are the wanted ones, and whose draws in any other
// order would not be: a game that drew in another order would tell another
// story.
std::uint32_t SeedFor(const std::vector<Draw>& wanted) {
  return SeedWhoseDraws(wanted.size(), [&wanted](const std::vector<int>& draws) {
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      for (std::size_t j = 0; j < draws.size(); ++j) {
        if ((draws[j] % wanted[i].Modulus == wanted[i].Remainder) != (i == j)) {
          return false;
        }
      }
    }
    return true;
  });
}

void Play(const RuleCase& c) {
  const std::uint32_t seed = SeedFor(c.Draws);
  std::int32_t X = 1;
  std::int32_t Y = 1;
  const std::string written = OnMemoryConsole(c.Typed, [&c, seed, &X, &Y] {
    Gold = c.Before.Gold;
    EventState = c.Before.Event;
    FoundCoins = c.Before.Found;
    SeedRandom(seed);
    if (c.Typed.empty()) {
      RollEvent();
    } else {
      ReadCommand(X, Y);
    }
  });
  const int next = Random();
  EXPECT_EQ(written, c.Written);
  EXPECT_EQ((State{Gold, EventState, FoundCoins}), c.After);
  EXPECT_EQ(next, DrawsFrom(seed, c.Draws.size() + 1).back())
      << "the action made other than " << c.Draws.size() << " draws";
  EXPECT_EQ(X, 1);
  EXPECT_EQ(Y, 1);
  ResetGameState();
}

const std::string& Prompt = CommandPrompt;
const std::string Pause(PauseMark);
const std::string Clear(ClearMark);

// Each row: its name; Gold, EventState and FoundCoins before; the draws as
// {modulus, remainder}; the lines typed; the three values after; and every
// byte written, with "[pause]" and "[clear]" lines for the pauses and
// clears.
class Rules : public testing::TestWithParam<RuleCase> {};

TEST_P(Rules, WriteAndChangeWhatTheRulesSay) { Play(GetParam()); }

// A flight works on a 0 and otherwise costs a tenth of the coins, rounded
// down; it never ends the turn.
INSTANTIATE_TEST_SUITE_P(
    Flee, Rules,
    testing::Values(RuleCase{"escapes",
                             {25, EVENT_ENEMY, 7},
                             {{2, 0}},
                             "flee\n",
                             {25, EVENT_NONE, 7},
                             Prompt + "你成功地逃跑了！\n" + Prompt},
                    RuleCase{"fails with 0 coins",
                             {0, EVENT_ENEMY, 7},
                             {{2, 1}},
                             "flee\n",
                             {0, EVENT_ENEMY, 7},
                             Prompt + "你逃跑失敗了！忙亂中掉了 0 枚金幣！\n身上剩下 0 枚金幣\n" + Prompt},
                    RuleCase{"fails with 9 coins",
                             {9, EVENT_ENEMY, 7},
                             {{2, 1}},
                             "flee\n",
                             {9, EVENT_ENEMY, 7},
                             Prompt + "你逃跑失敗了！忙亂中掉了 0 枚金幣！\n身上剩下 9 枚金幣\n" + Prompt},
                    RuleCase{"fails with 10 coins",
                             {10, EVENT_ENEMY, 7},
                             {{2, 1}},
                             "flee\n",
                             {9, EVENT_ENEMY, 7},
                             Prompt + "你逃跑失敗了！忙亂中掉了 1 枚金幣！\n身上剩下 9 枚金幣\n" + Prompt},
                    RuleCase{"fails with 25 coins",
                             {25, EVENT_ENEMY, 7},
                             {{2, 1}},
                             "flee\n",
                             {23, EVENT_ENEMY, 7},
                             Prompt + "你逃跑失敗了！忙亂中掉了 2 枚金幣！\n身上剩下 23 枚金幣\n" + Prompt},
                    RuleCase{"fails with 500 coins",
                             {500, EVENT_ENEMY, 7},
                             {{2, 1}},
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

// Handing over takes every coin; a 0 kills, with two pauses, and ends the
// turn; anything else lets the player go after one pause.
INSTANTIATE_TEST_SUITE_P(
    Drop, Rules,
    testing::Values(RuleCase{"is survived",
                             {137, EVENT_ENEMY, 7},
                             {{10, 3}},
                             "drop\n",
                             {0, EVENT_NONE, 7},
                             Prompt + "你將身上的金幣全部交出！\n丁丁心情不錯放了你一馬。\n" + Pause + Prompt},
                    RuleCase{"is survived with no coins",
                             {0, EVENT_ENEMY, 7},
                             {{10, 9}},
                             "drop\n",
                             {0, EVENT_NONE, 7},
                             Prompt + "你將身上的金幣全部交出！\n丁丁心情不錯放了你一馬。\n" + Pause + Prompt},
                    RuleCase{"is fatal",
                             {137, EVENT_ENEMY, 7},
                             {{10, 0}},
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
// each scene line is followed by a pause, the loot lines are not.
INSTANTIATE_TEST_SUITE_P(
    Fight, Rules,
    testing::Values(
        RuleCase{"scene 0 is won",
                 {40, EVENT_ENEMY, 7},
                 {{6, 0}, {500, 0}},
                 "fight\n",
                 {41, EVENT_NONE, 7},
                 Prompt + Attack + "丁丁將雷射光刀向你扔過來！！\n" + Pause + "你閃過了雷射光刀！！\n" + Pause +
                     "丁丁手無寸鐵！！你幹掉了丁丁！！\n" + Pause +
                     "你掠奪了丁丁的屍體，得到了 1 枚金幣。\n\n身上金幣共有 41 枚\n" + Prompt},
        RuleCase{"scene 1 is won",
                 {40, EVENT_ENEMY, 7},
                 {{6, 1}, {500, 499}},
                 "fight\n",
                 {540, EVENT_NONE, 7},
                 Prompt + Attack + "丁丁突發性腦殘！將雷射光刀送給了你！！\n" + Pause +
                     "你使用丁丁的雷射光刀幹掉了丁丁！！\n" + Pause +
                     "你掠奪了丁丁的屍體，得到了 500 枚金幣。\n\n身上金幣共有 540 枚\n" + Prompt},
        RuleCase{"scene 2 is won",
                 {40, EVENT_ENEMY, 7},
                 {{6, 2}, {500, 136}},
                 "fight\n",
                 {177, EVENT_NONE, 7},
                 Prompt + Attack + "丁丁舉起雷射光刀向你衝了過來！\n" + Pause + "你輕巧地閃開了丁丁的攻擊！\n" + Pause +
                     "丁丁不小心踢到石頭跌倒了！！丁丁的雷射光刀刺中了自己！！\n" + Pause + "丁丁死了！\n" + Pause +
                     "你掠奪了丁丁的屍體，得到了 137 枚金幣。\n\n身上金幣共有 177 枚\n" + Prompt},
        RuleCase{"scene 3 is lost",
                 {40, EVENT_ENEMY, 7},
                 {{6, 3}, {500, 136}},
                 "fight\n",
                 {40, EVENT_DEAD, 7},
                 Prompt + Attack + "丁丁將雷射光刀向你扔過來！！\n" + Pause + "你被丁丁的雷射光刀射中了！！\n" + Pause +
                     "你掛了！Game Over！\n" + Pause + Clear},
        RuleCase{"scene 4 is lost",
                 {40, EVENT_ENEMY, 7},
                 {{6, 4}, {500, 136}},
                 "fight\n",
                 {40, EVENT_DEAD, 7},
                 Prompt + Attack + "丁丁突發性腦殘！將雷射光刀送給了你！！\n" + Pause +
                     "你舉起丁丁的雷射光刀往丁丁頭上砍去！！\n" + Pause + "丁丁空手入白刃！！將雷射光刀搶了回去！！\n" +
                     Pause + "你手無寸鐵，被丁丁用雷射光刀砍死了！\n" + Pause + "你掛了！Game Over！\n" + Pause +
                     Clear},
        RuleCase{"scene 5 is lost",
                 {40, EVENT_ENEMY, 7},
                 {{6, 5}, {500, 136}},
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
// time, for the amount, and a stale amount is otherwise left alone.
INSTANTIATE_TEST_SUITE_P(
    EventRoll, Rules,
    testing::Values(RuleCase{"brings nothing", {40, EVENT_COINS, 42}, {{3, 0}}, "", {40, EVENT_NONE, 42}, ""},
                    RuleCase{"brings 137 coins",
                             {40, EVENT_NONE, 42},
                             {{3, 1}, {500, 136}},
                             "",
                             {40, EVENT_COINS, 137},
                             "在地上發現了金幣 137 枚，要撿(get coins)嗎？\n\n"},
                    RuleCase{"brings 1 coin",
                             {40, EVENT_NONE, 42},
                             {{3, 1}, {500, 0}},
                             "",
                             {40, EVENT_COINS, 1},
                             "在地上發現了金幣 1 枚，要撿(get coins)嗎？\n\n"},
                    RuleCase{"brings 500 coins",
                             {40, EVENT_NONE, 42},
                             {{3, 1}, {500, 499}},
                             "",
                             {40, EVENT_COINS, 500},
                             "在地上發現了金幣 500 枚，要撿(get coins)嗎？\n\n"},
                    RuleCase{
                        "brings the enemy", {40, EVENT_COINS, 42}, {{3, 2}}, "", {40, EVENT_ENEMY, 42}, EnemyComes}),
    TestName);

}  // namespace

/*
 * Settles an enemy encounter without a fight, on a single random draw. A flight either clears the
 * enemy or costs coins and leaves it there, while handing over the coins empties Gold and still
 * kills on one outcome in ten.
 */
#include "FleeAndDrop.h"

#include "../console/Console.h"
#include "../game/GameState.h"
#include "../game/Random.h"

void Flee() {
  const std::int32_t outcome = Random() % 2;
  if (outcome == 0) {
    WriteLine("你成功地逃跑了！");
    EventState = EVENT_NONE;
    return;
  }
  // A failed flight costs a tenth of the coins, rounded down; the enemy stays.
  const std::int64_t loss = Gold / 10;
  // With 57 coins the loss is 5 and 52 remain; with fewer than 10 it is 0.
  WriteText("你逃跑失敗了！忙亂中掉了 ");
  WriteText(loss);
  WriteText(" 枚金幣！");
  EndLine();
  Gold -= loss;
  WriteText("身上剩下 ");
  WriteText(Gold);
  WriteText(" 枚金幣");
  EndLine();
}

void DropCoins() {
  const std::int32_t fate = Random() % 10;
  WriteLine("你將身上的金幣全部交出！");
  Gold = 0;
  if (fate == 0) {
    WriteLine("丁丁對你的總財產感到不滿意，隨手用雷射光刀砍死了你！！");
    PauseConsole();
    WriteLine("你掛了！Game Over！");
    PauseConsole();
    EventState = EVENT_DEAD;
  } else {
    WriteLine("丁丁心情不錯放了你一馬。");
    PauseConsole();
    EventState = EVENT_NONE;
  }
}

void FleeCommand(const std::string& /*Move*/, std::int32_t& /*X*/, std::int32_t& /*Y*/, bool& Continue) {
  if (EventState == EVENT_ENEMY) {
    Flee();
  } else {
    WriteLine("房間裡有小強嗎？跑那麼快做什麼？");
  }
  // Flee never sets EVENT_DEAD, so there is no death to test for as in DropCommand.
  Continue = true;
}

void DropCommand(const std::string& /*Move*/, std::int32_t& /*X*/, std::int32_t& /*Y*/, bool& Continue) {
  if (EventState == EVENT_ENEMY) {
    DropCoins();
  } else {
    WriteLine("你傻了嗎？沒事把金幣丟到地上做什麼？");
  }
  Continue = EventState != EVENT_DEAD;
}

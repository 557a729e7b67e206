/*
 * Plays out one fight from two random draws, the first for the scene and the second for the loot.
 * The scene's lines are printed one by one, then a win adds the loot to Gold and clears the event,
 * while a loss marks the player dead. The command handler starts a fight only when an enemy is
 * present, and otherwise just answers with a line.
 */
#include "Fight.h"

#include <initializer_list>

#include "../console/Console.h"
#include "../game/GameState.h"
#include "../game/Random.h"

namespace {

// Each line of a scene is followed by a pause.
void TellScene(std::initializer_list<const char*> lines) {
  for (const char* line : lines) {
    WriteLine(line);
    PauseConsole();
  }
}

}  // namespace

void Fight() {
  const auto scene = static_cast<std::int16_t>(Random() % 6);
  // Drawn even when the fight is lost, so the draws stay in step.
  const auto loot = static_cast<std::int16_t>(Random() % 500 + 1);
  WriteLine("你向丁丁發起了攻擊！！");
  switch (scene) {
    case 0:
      TellScene({"丁丁將雷射光刀向你扔過來！！", "你閃過了雷射光刀！！", "丁丁手無寸鐵！！你幹掉了丁丁！！"});
      break;
    case 1:
      TellScene({"丁丁突發性腦殘！將雷射光刀送給了你！！", "你使用丁丁的雷射光刀幹掉了丁丁！！"});
      break;
    case 2:
      TellScene({"丁丁舉起雷射光刀向你衝了過來！", "你輕巧地閃開了丁丁的攻擊！",
                 "丁丁不小心踢到石頭跌倒了！！丁丁的雷射光刀刺中了自己！！", "丁丁死了！"});
      break;
    case 3:
      TellScene({"丁丁將雷射光刀向你扔過來！！", "你被丁丁的雷射光刀射中了！！", "你掛了！Game Over！"});
      break;
    case 4:
      TellScene({"丁丁突發性腦殘！將雷射光刀送給了你！！", "你舉起丁丁的雷射光刀往丁丁頭上砍去！！",
                 "丁丁空手入白刃！！將雷射光刀搶了回去！！", "你手無寸鐵，被丁丁用雷射光刀砍死了！",
                 "你掛了！Game Over！"});
      break;
    default:
      TellScene({"丁丁舉起雷射光刀向你衝了過來！", "丁丁不小心踢到石頭跌倒了！！手中雷射光刀飛射而出！",
                 "你被丁丁甩出來的雷射光刀刺中了！！", "你掛了！Game Over！"});
      break;
  }
  // Scenes 0 to 2 are the won ones, so a new or reordered case must keep the wins below 3.
  if (scene < 3) {
    WriteText("你掠奪了丁丁的屍體，得到了 ");
    WriteText(loot);
    WriteText(" 枚金幣。");
    EndLine();
    Gold += loot;
    EndLine();
    WriteText("身上金幣共有 ");
    WriteText(Gold);
    WriteText(" 枚");
    EndLine();
    EventState = EVENT_NONE;
  } else {
    EventState = EVENT_DEAD;
  }
}

void FightCommand(const std::string& /*Move*/, std::int32_t& /*X*/, std::int32_t& /*Y*/, bool& Continue) {
  if (EventState == EVENT_ENEMY) {
    Fight();
  } else {
    WriteLine("你想要跟誰戰鬥？");
  }
  // Tested after the fight, because Fight reports a death only through EventState.
  Continue = EventState != EVENT_DEAD;
}

/*
 * Runs lives, turns and the death prompt as nested loops around one position, which outlives a
 * death. A life's first command is read before any event is rolled; after it, each turn shows the
 * room, rolls and reads until EventState is EVENT_DEAD.
 */
#include "MainLoop.h"

#include "../console/Console.h"
#include "CommandReader.h"
#include "GameState.h"
#include "Random.h"
#include "Rooms.h"

void RollEvent() {
  // The remainders 0, 1 and 2 are used directly as EVENT_NONE, EVENT_COINS and EVENT_ENEMY.
  EventState = static_cast<std::int16_t>(Random() % 3);
  if (EventState == EVENT_COINS) {
    // From 1 to 500 coins: a draw of 1234 gives 235.
    FoundCoins = Random() % 500 + 1;
    WriteText("在地上發現了金幣 ");
    WriteText(FoundCoins);
    WriteText(" 枚，要撿(get coins)嗎？");
    EndLine();
    EndLine();
  } else if (EventState == EVENT_ENEMY) {
    WriteLine("丁丁！人才丁丁出現了！丁丁拿起雷射光刀向你發起攻擊！！！");
    WriteLine("丁丁：丁丁是丁丁！丁丁是棒棒棒！丁丁是丁丁！雷此渡了虧機霍！！");
    WriteLine("你可以選擇戰鬥(fight)、逃走(flee)或將金幣全部交出(drop)。");
    EndLine();
  }
}

void PlayGame() {
  RoomTexts MapDesc;
  std::int32_t X = 1;
  std::int32_t Y = 1;
  char death = 0;
  SetupRooms(MapDesc);
  for (;;) {
    DiscardPendingInput();
    ShowRoom(MapDesc, X, Y);
    ReadCommand(X, Y);
    while (EventState != EVENT_DEAD) {
      ShowRoom(MapDesc, X, Y);
      RollEvent();
      ReadCommand(X, Y);
    }
    for (;;) {
      WriteLine("你已經死了！三途之川的船在前方等著你，要上船嗎？(y/n)");
      death = ReadAnswerChar();
      if (death == 'y' || death == 'Y') {
        WriteLine("擺渡人拉拉：你好！你好！");
        WriteLine("擺渡人拉拉：抱抱！");
        WriteLine("擺渡人拉拉：說．再．見！");
        WriteLine("擺渡人拉拉：再見！");
        PauseConsole();
        return;
      }
      if (death == 'n' || death == 'N') {
        WriteLine("Oru大神以巫師的神力使你原地復活！");
        WriteLine("你心懷感激地將身上的金幣全部交出當成治療費。");
        Gold = 0;
        PauseConsole();
        ClearConsole();
        // Left at EVENT_DEAD, a first move would lead straight back to the death prompt.
        EventState = EVENT_NONE;
        break;
      }
    }
  }
}

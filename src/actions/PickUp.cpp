#include "PickUp.h"

#include "../console/Console.h"
#include "../game/GameState.h"

std::string CutObjectName(const std::string& Move, std::size_t prefixLength) {
  // Only the ASCII blank is cut; a tab belongs to the name.
  std::size_t start = prefixLength;
  while (start < Move.size() && Move[start] == ' ') {
    ++start;
  }
  if (start >= Move.size()) {
    return "coins";
  }
  const std::size_t last = Move.find_last_not_of(' ');
  return Move.substr(start, last - start + 1);
}

// The object name is taken by value on purpose: the pick-up works on its own copy.
void PickUp(std::string what) {  // NOLINT(performance-unnecessary-value-param)
  if (what != "coins") {
    WriteLine("你想要撿起什麼？");
  } else if (EventState == EVENT_COINS) {
    Gold += FoundCoins;
    EndLine();
    WriteText("你撿起了 ");
    WriteText(FoundCoins);
    WriteText(" 枚金幣，");
    WriteText("身上金幣共有 ");
    WriteText(Gold);
    WriteText(" 枚");
    EndLine();
    FoundCoins = 0;
    EventState = EVENT_NONE;
  } else {
    WriteLine("地上並沒有任何東西。");
  }
}

void PickUpAfterGet(const std::string& Move, std::int32_t& /*X*/, std::int32_t& /*Y*/, bool& Continue) {
  PickUp(CutObjectName(Move, 4));
  Continue = true;
}

void PickUpAfterG(const std::string& Move, std::int32_t& /*X*/, std::int32_t& /*Y*/, bool& Continue) {
  PickUp(CutObjectName(Move, 2));
  Continue = true;
}

void PickUpCoins(const std::string& /*Move*/, std::int32_t& /*X*/, std::int32_t& /*Y*/, bool& Continue) {
  PickUp("coins");
  Continue = true;
}

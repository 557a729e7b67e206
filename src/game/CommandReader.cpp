/*
 * Reads one turn's command: ReadCommand prompts, takes a line, finds the first row of CommandTable
 * that matches it and calls that row's handler with the position and a flag. A handler that leaves
 * the flag false ends the turn and the screen is cleared; one that sets it true has the player
 * asked again. Moves change the caller's X and Y in place, while quitting only sets EventState,
 * which PlayGame tests afterwards.
 */
#include "CommandReader.h"

#include <cstring>

#include "../actions/Fight.h"
#include "../actions/FleeAndDrop.h"
#include "../actions/PickUp.h"
#include "../console/Console.h"
#include "CommandRow.h"
#include "GameState.h"

namespace {

enum class MatchRule { LineIs, LineStartsWith, AnyLine };

struct CommandRow {
  MatchRule Rule;
  const char* Word;
  const char* OtherWord;  // a second word the line may equal instead
  CommandHandler Handle;
};

// Continue is left false when the step is taken, so a blocked move costs no turn: going east at X
// 2 keeps X at 2 and prompts again.
void Step(std::int32_t& coordinate, bool atBound, std::int32_t step, bool& Continue) {
  // The enemy blocks the way even towards a wall.
  if (EventState == EVENT_ENEMY) {
    EndLine();
    WriteLine("丁丁擋住了你的路！");
    Continue = true;
  } else if (atBound) {
    EndLine();
    WriteLine("已到了盡頭！");
    Continue = true;
  } else {
    coordinate += step;
  }
}

void MoveEast(const std::string& /*Move*/, std::int32_t& X, std::int32_t& /*Y*/, bool& Continue) {
  Step(X, X == 2, +1, Continue);
}

void MoveWest(const std::string& /*Move*/, std::int32_t& X, std::int32_t& /*Y*/, bool& Continue) {
  Step(X, X == 0, -1, Continue);
}

void MoveSouth(const std::string& /*Move*/, std::int32_t& /*X*/, std::int32_t& Y, bool& Continue) {
  Step(Y, Y == 0, -1, Continue);
}

void MoveNorth(const std::string& /*Move*/, std::int32_t& /*X*/, std::int32_t& Y, bool& Continue) {
  Step(Y, Y == 2, +1, Continue);
}

void Quit(const std::string& /*Move*/, std::int32_t& /*X*/, std::int32_t& /*Y*/, bool& /*Continue*/) {
  // Continue stays false, so ReadCommand returns and PlayGame goes on to the death prompt.
  EventState = EVENT_DEAD;
}

void WrongInput(const std::string& /*Move*/, std::int32_t& /*X*/, std::int32_t& /*Y*/, bool& Continue) {
  WriteLine("錯誤的輸入！");
  Continue = true;
}

// Tried in this order; the first row that matches takes the line.
constexpr CommandRow CommandTable[] = {
    {MatchRule::LineIs, "e", nullptr, MoveEast},
    {MatchRule::LineIs, "w", nullptr, MoveWest},
    {MatchRule::LineIs, "s", nullptr, MoveSouth},
    {MatchRule::LineIs, "n", nullptr, MoveNorth},
    {MatchRule::LineStartsWith, "get ", nullptr, PickUpAfterGet},
    {MatchRule::LineStartsWith, "g ", nullptr, PickUpAfterG},
    {MatchRule::LineIs, "get", "g", PickUpCoins},
    {MatchRule::LineIs, "fight", nullptr, FightCommand},
    {MatchRule::LineIs, "flee", nullptr, FleeCommand},
    {MatchRule::LineIs, "drop", nullptr, DropCommand},
    {MatchRule::LineIs, "quit", nullptr, Quit},
    {MatchRule::AnyLine, nullptr, nullptr, WrongInput},
};

bool Matches(const CommandRow& row, const std::string& Move) {
  switch (row.Rule) {
    case MatchRule::LineIs:
      // The null test must come first, since comparing a std::string with a null pointer is
      // undefined.
      return Move == row.Word || (row.OtherWord != nullptr && Move == row.OtherWord);
    case MatchRule::LineStartsWith:
      // compare stops at the line's end, so "get" does not match "get " here and falls to the
      // later LineIs row.
      return Move.compare(0, std::strlen(row.Word), row.Word) == 0;
    case MatchRule::AnyLine:
      return true;
  }
  return false;
}

const CommandRow& RowFor(const std::string& Move) {
  for (const CommandRow& row : CommandTable) {
    if (Matches(row, Move)) {
      return row;
    }
  }
  return CommandTable[std::size(CommandTable) - 1];
}

}  // namespace

void ReadCommand(std::int32_t& X, std::int32_t& Y) {
  std::string Move;
  bool Continue = true;
  while (Continue) {
    WriteLine("接下來該做什麼好呢？");
    Move = ReadLine();
    // Cleared before each handler, because a successful move never writes it.
    Continue = false;
    RowFor(Move).Handle(Move, X, Y, Continue);
  }
  ClearConsole();
}

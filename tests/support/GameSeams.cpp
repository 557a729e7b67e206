#include "support/GameSeams.h"

// The headers the command reader includes, first: inside the namespace
// below their include guards keep them out.
#include <cstring>

#include "actions/Fight.h"
#include "actions/FleeAndDrop.h"
#include "actions/PickUp.h"
#include "console/Console.h"
#include "game/CommandReader.h"
#include "game/CommandRow.h"
#include "game/GameState.h"

// The command reader's own table, compiled once more here, so that the
// tests count its rows without a hook in the game. Nothing calls this
// copy's ReadCommand: the game's is the one that plays.
namespace CommandReaderCopy {
#include "game/CommandReader.cpp"  // NOLINT(bugprone-suspicious-include)
}  // namespace CommandReaderCopy

void ResetGameState() {
  Gold = 0;
  EventState = EVENT_NONE;
  FoundCoins = 0;
}

int CommandRowFor(const std::string& Move) {
  return static_cast<int>(&CommandReaderCopy::RowFor(Move) - CommandReaderCopy::CommandTable) + 1;
}

// What the tests and benchmarks need of the game beyond what it does
// itself, kept out of the game (GameSeams.cpp, the library
// ninerooms_game_seams).
#pragma once

#include <string>

// Back to the state the program starts in, for more than one game in a
// process.
void ResetGameState();

// The order number (1 to 12) of the command table's row that takes this
// line.
int CommandRowFor(const std::string& Move);

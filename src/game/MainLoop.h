// The whole game seen from the top: lives, turns and the death prompt.
#pragma once

// Plays until the player boards the ferry.
void PlayGame();
// The event that opens every turn after the first of a life.
void RollEvent();

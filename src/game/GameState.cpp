/*
 * Defines the shared state: no gold and no event at first.
 */
#include "GameState.h"

std::int64_t Gold = 0;
std::int16_t EventState = EVENT_NONE;
std::int32_t FoundCoins = 0;

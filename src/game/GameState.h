// What the game knows about the player, for the whole run.
#pragma once

#include <cstdint>

inline constexpr std::int16_t EVENT_NONE = 0;
inline constexpr std::int16_t EVENT_COINS = 1;
inline constexpr std::int16_t EVENT_ENEMY = 2;
inline constexpr std::int16_t EVENT_DEAD = 99;

extern std::int64_t Gold;
extern std::int16_t EventState;
extern std::int32_t FoundCoins;

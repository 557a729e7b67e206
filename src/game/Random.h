// The game's own generator: the classic C runtime's rand, so one seed plays
// the same game on every platform.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

void SeedRandom(std::uint32_t seed);
// A draw from 0 to 32767.
int Random();

// The clock that seeds the generator; --seed and tests pin it to choose the
// game.
std::time_t ClockSeconds();
void PinClock(std::optional<std::time_t> seconds);

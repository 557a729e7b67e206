/*
 * Draws numbers by stepping one shared state, and tells the time, pinned or real.
 */
#include "Random.h"

namespace {
std::uint32_t RandomState = 1;
std::optional<std::time_t> PinnedClock;
}  // namespace

void SeedRandom(std::uint32_t seed) { RandomState = seed; }

int Random() {
  // Unsigned overflow wraps modulo 2^32: seed 1 steps to 2745024, which draws 41.
  RandomState = RandomState * 214013U + 2531011U;
  return static_cast<int>((RandomState >> 16) & 0x7FFFU);
}

std::time_t ClockSeconds() { return PinnedClock ? *PinnedClock : std::time(nullptr); }

void PinClock(std::optional<std::time_t> seconds) { PinnedClock = seconds; }

#include "ChosenDraws.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "game/Random.h"

namespace {

// The game's generator: each draw steps the state and takes bits 16 to 30.
constexpr std::uint32_t Multiplier = 214013U;
constexpr std::uint32_t Increment = 2531011U;
constexpr int DrawBits = 15;
constexpr std::uint32_t DrawMask = (std::uint32_t{1} << DrawBits) - 1;

// The multiplier's inverse modulo 2^32, by Newton's iteration: each step
// doubles the number of correct low bits.
constexpr std::uint32_t InverseOf(std::uint32_t odd) {
  std::uint32_t inverse = odd;
  for (int i = 0; i < 5; ++i) {
    inverse *= 2U - odd * inverse;
  }
  return inverse;
}
constexpr std::uint32_t MultiplierInverse = InverseOf(Multiplier);
static_assert(Multiplier * MultiplierInverse == 1U);

constexpr std::uint32_t Step(std::uint32_t state) { return state * Multiplier + Increment; }
constexpr int DrawOf(std::uint32_t state) { return static_cast<int>((state >> 16) & DrawMask); }

std::string Listed(const std::vector<int>& draws) {
  std::string list;
  for (const int draw : draws) {
    list += (list.empty() ? "" : ", ") + std::to_string(draw);
  }
  return list;
}

}  // namespace

std::vector<int> DrawsFrom(std::uint32_t seed, std::size_t count) {
  SeedRandom(seed);
  std::vector<int> draws(count);
  for (int& draw : draws) {
    draw = Random();
  }
  return draws;
}

std::uint32_t SeedGiving(const std::vector<int>& draws) {
  for (const int draw : draws) {
    if (draw < 0 || draw > static_cast<int>(DrawMask)) {
      throw std::invalid_argument("a draw is 0 to 32767, not " + std::to_string(draw));
    }
  }
  std::optional<std::uint32_t> smallest;
  if (draws.empty()) {
    smallest = 0;
  } else {
    // The state after the first step holds the first draw in bits 16 to
    // 30; bit 31 and bits 0 to 15 are free. Each such state whose next
    // steps give the other draws is one step from a seed.
    const auto first = static_cast<std::uint32_t>(draws.front()) << 16;
    for (std::uint32_t free = 0; free < (std::uint32_t{1} << 17); ++free) {
      const std::uint32_t state = ((free >> 16) << 31) | first | (free & 0xFFFFU);
      std::uint32_t next = state;
      bool gives = true;
      for (std::size_t i = 1; i < draws.size() && gives; ++i) {
        next = Step(next);
        gives = DrawOf(next) == draws[i];
      }
      const std::uint32_t seed = (state - Increment) * MultiplierInverse;
      if (gives && (!smallest || seed < *smallest)) {
        smallest = seed;
      }
    }
  }
  if (!smallest) {
    throw std::invalid_argument("no seed gives the draws " + Listed(draws));
  }
  if (DrawsFrom(*smallest, draws.size()) != draws) {
    throw std::logic_error("seed " + std::to_string(*smallest) + " was to give " + Listed(draws) +
                           " but the game's generator draws " + Listed(DrawsFrom(*smallest, draws.size())));
  }
  return *smallest;
}

#include "ChosenDraws.h"

#include <stdexcept>
#include <string>

#include "game/Random.h"

std::vector<int> DrawsFrom(std::uint32_t seed, std::size_t count) {
  SeedRandom(seed);
  std::vector<int> draws(count);
  for (int& draw : draws) {
    draw = Random();
  }
  return draws;
}

std::uint32_t SeedWhoseDraws(std::size_t count, const std::function<bool(const std::vector<int>& draws)>& wanted) {
  constexpr std::uint32_t Tried = std::uint32_t{1} << 24;
  for (std::uint32_t seed = 1; seed < Tried; ++seed) {
    if (wanted(DrawsFrom(seed, count))) {
      return seed;
    }
  }
  throw std::invalid_argument("no seed below " + std::to_string(Tried) + " gives the wanted draws");
}

// Seeds chosen for the draws they give: a test that needs the generator's
// next draws to be certain ones finds the seed that gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The first `count` draws of the game's generator after seeding it with
// `seed`.
std::vector<int> DrawsFrom(std::uint32_t seed, std::size_t count);

// The first seed, counting from 1, whose first `count` draws satisfy
// `wanted`. Throws when no seed below 2^24 does, so that an impossible wish
// fails its test instead of hanging it.
std::uint32_t SeedWhoseDraws(std::size_t count, const std::function<bool(const std::vector<int>& draws)>& wanted);

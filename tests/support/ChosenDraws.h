// Seeds chosen for the draws they give: a test that needs the generator's
// first draws to be certain ones finds the seed that gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The first `count` draws of the game's generator after seeding it with
// `seed`.
std::vector<int> DrawsFrom(std::uint32_t seed, std::size_t count);

// The smallest seed whose first draws are exactly `draws`, each 0 to 32767.
// Any one or two draws have a seed; three or more seldom do. Throws when no
// seed gives them, and when the game's generator does not draw what the
// seed was worked out for.
std::uint32_t SeedGiving(const std::vector<int>& draws);

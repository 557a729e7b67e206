// The generator must draw what the classic C runtime draws for a seed, and
// a seed chosen for its draws must give exactly them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "game/Random.h"
#include "support/ChosenDraws.h"

TEST(Random, DrawsTheClassicSequence) {
  SeedRandom(1);
  for (const int expected : {41, 18467, 6334, 26500, 19169}) {
    EXPECT_EQ(Random(), expected);
  }
  // Reseeding starts again; seed 0 is a seed like any other.
  SeedRandom(1);
  EXPECT_EQ(Random(), 41);
  SeedRandom(0);
  EXPECT_EQ(Random(), 38);
}

TEST(ChosenDraws, TheSeedGivesExactlyTheDrawsAsked) {
  const std::vector<std::vector<int>> asked = {{0}, {32767}, {19998, 30500}, {32767, 0}, {0, 32767}};
  for (const std::vector<int>& draws : asked) {
    EXPECT_EQ(DrawsFrom(SeedGiving(draws), draws.size()), draws);
  }
}

// The smallest seed: 0 and 1 are found for the draws they give.
TEST(ChosenDraws, TheSeedIsTheSmallestThatGivesThem) {
  EXPECT_EQ(SeedGiving({38}), 0U);
  EXPECT_EQ(SeedGiving({41}), 1U);
  EXPECT_EQ(SeedGiving({41, 18467, 6334, 26500, 19169}), 1U);
  EXPECT_EQ(SeedGiving({}), 0U);
}

TEST(ChosenDraws, NoSeedForDrawsNoSeedGives) {
  EXPECT_THROW(SeedGiving({0, 0, 0}), std::invalid_argument);
  EXPECT_THROW(SeedGiving({32768}), std::invalid_argument);
  EXPECT_THROW(SeedGiving({-1}), std::invalid_argument);
}

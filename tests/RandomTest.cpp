// The generator must draw what the classic C runtime draws for a seed.
#include <gtest/gtest.h>

#include "game/Random.h"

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

#include "base/Random.h"

#include <gtest/gtest.h>

TEST(RandomTest, SequenceFromSeedOne) {
  zov::game::SeedRandom(1);
  // x = x * 214013 + 2531011 from 1; value = (x >> 16) & 0x7fff.
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int e : expected) EXPECT_EQ(zov::game::Random(), e);
}

TEST(RandomTest, SeedSetsTheState) {
  zov::game::SeedRandom(0xDEADBEEF);
  EXPECT_EQ(zov::game::RandomState(), 0xDEADBEEFu);
  const std::uint32_t next = 0xDEADBEEFu * 214013u + 2531011u;
  EXPECT_EQ(zov::game::Random(), static_cast<int>((next >> 16) & 0x7fff));
  EXPECT_EQ(zov::game::RandomState(), next);
}

/*
 * Checks the level's running counts: enemy and killed ids, collectables with the lives they earn,
 * and stored pickup states. The collectable cases attach a recording HUD and player to see what a
 * life announces, then repeat one case with neither, since the count must not depend on them.
 */
#include "world/LevelData.h"

#include <gtest/gtest.h>

#include <climits>

#include "WorldTestKit.h"
#include "tests/fixtures/MessageHud.h"
#include "tests/fixtures/StandInPlayer.h"

namespace zov::game {
namespace {


TEST(LevelCountersTest, EnemyAndKilledIdsCountOncePerNonZeroId) {
  LevelData level;
  // Zero is listed once but not counted, so three stored ids give a count of two.
  for (int id : {0, 0, 7, 7, 0x10007, -1}) level.AddEnemyId(id);
  EXPECT_EQ(level.EnemyIds, (std::vector<std::int16_t>{0, 7, -1}));  // 0x10007 is 7 in 16 bits
  EXPECT_EQ(level.EnemyCount, 2);
  level.AddKilledId(3);
  level.AddKilledId(3);
  EXPECT_EQ(level.KilledCount, 1);
}

TEST(LevelCountersTest, EveryTwentyFifthCollectableEarnsOneLifePerCall) {
  // A life is due when the count passes a positive multiple of 25. From 24, adding 30 passes both
  // 25 and 50 yet earns one; from -30, adding 10 passes -25 and earns none. Sums stop at the int
  // limits instead of wrapping round.
  struct Case {
    int start;
    int n;
    bool locked;
    int collectables;
    int lives;
  } cases[] = {
      {24, 1, false, 25, 6},   {24, 30, false, 54, 6},       {0, -3, false, -3, 5},    {25, 24, false, 49, 5},
      {-30, 10, false, -20, 5}, {-3, 30, false, 27, 6},       {24, 1, true, 24, 5},     {0, 0, false, 0, 5},
      {0, INT_MAX, false, INT_MAX, 6}, {INT_MAX - 1, INT_MAX, false, INT_MAX, 5}, {INT_MIN, -5, false, INT_MIN, 5},
  };
  for (const Case& c : cases) {
    LevelData level;
    auto hud = std::make_shared<fixtures::MessageHud>();
    hud->RecordGameElements();
    level.HudRef = hud;
    fixtures::SoundEventPlayer player;
    level.Player = &player;
    level.Collectables = c.start;
    level.CollectablesLocked = c.locked;
    level.AddCollectables(c.n);
    EXPECT_EQ(level.Collectables, c.collectables) << c.start << " + " << c.n;
    EXPECT_EQ(level.Lives, c.lives) << c.start << " + " << c.n;
    const bool earned = c.lives == 6;
    EXPECT_EQ(hud->numbers, earned ? std::vector<std::string>{"1up show -1.000000"} : std::vector<std::string>{});
    // The extra life's sound plays flat: neither at a point nor on a node.
    EXPECT_EQ(player.SoundLog(), earned ? std::vector<std::string>{"play 123"} : std::vector<std::string>{});
  }
  LevelData bare;  // no HUD, no player
  bare.Collectables = 24;
  bare.AddCollectables(1);
  EXPECT_EQ(bare.Lives, 6);
}

TEST(LevelCountersTest, PickupStatesAreKeyedByTheirTwoNumbers) {
  LevelData level;
  EXPECT_EQ(level.GetPickupState(1, 7), 0);
  // Asking for an unknown pickup also stores it, with state 0.
  ASSERT_EQ(level.PickupStates.count("$001:007"), 1u);
  level.PickupStates["$001:007"] = 1;  // the quick save's mark, the one state the game stores
  EXPECT_EQ(level.GetPickupState(1, 7), 1);
  EXPECT_EQ(level.GetPickupState(-5, 123456), 0);
  // Each number is padded with zeros to three characters, the minus sign included, and longer
  // numbers are kept whole.
  EXPECT_EQ(level.PickupStates.count("$-05:123456"), 1u);
}

}  // namespace
}  // namespace zov::game

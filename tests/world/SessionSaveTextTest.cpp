/*
 * Checks that a level's progress survives a round trip through save text, and how that text is
 * read when it is damaged or extreme. Most tests share a fixture with one level, one player and
 * three definitions; they put text into the level's pending slot, run ApplySaveText and compare
 * lives, ammo, clock and inventory, or run WriteSaveText and compare the bytes. WriteSaveText
 * draws on the same slot, so text left pending by one step changes what the next one writes. The
 * last two tests stand apart from the fixture: one covers what happens to the slot when its level
 * is destroyed, the other the number and string formatting helpers.
 */
#include <climits>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "tests/world/SessionTestKit.h"
#include "world/AppendFormat.h"

namespace zov::game::test {
namespace {

using namespace std::string_literals;

// Both flags together make a definition that can be carried and also held; the coin has only the
// Pickup flag, so it can be carried but never becomes the weapon in hand here.
constexpr int kGunBowKinds = DefKind::Pickup | DefKind::Weapon;

// Gathers the five slots into one array, so a single comparison covers them all and a value that
// lands in the wrong slot shows up too.
std::array<int, 5> Ammo(Player& player) {
  std::array<int, 5> ammo{};
  for (int slot = 0; slot < 5; ++slot) ammo[static_cast<std::size_t>(slot)] = player.GetAmmo(slot);
  return ammo;
}

class SaveTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.record = &carry;
    gun = rig.AddDef("Gun", kGunBowKinds);
    bow = rig.AddDef("Bow", kGunBowKinds);
    coin = rig.AddDef("Coin", DefKind::Pickup);
  }
  // Applies `text` as the pending text of the level.
  void Apply(const std::string& text) {
    rig.level().ProgressText->pending = text;
    rig.session().ApplySaveText();
  }

  Log log;
  SessionLevel rig;
  SpawningDef* gun = nullptr;
  SpawningDef* bow = nullptr;
  SpawningDef* coin = nullptr;
  // Built from rig.level(), so rig has to stay declared above it: members are initialised in
  // declaration order.
  SavePlayer player{rig.level()};
  CarryRecord carry{&log, {}};
};

TEST_F(SaveTextTest, WrittenStateAppliedToAFreshLevelWritesTheSameText) {
  player.health = 80.0f;
  for (int slot = 0; slot < 5; ++slot) player.SetAmmo(slot, slot + 1);
  player.chargeLevel = 2.5f;
  GameObject* carriedBow = bow->Spawn(rig.level(), &player.inventory, {}, {}, nullptr);
  // The coin lies in the inventory but has no line in the expected text below, while the bow gets
  // a Pickup line and the gun, as current weapon, an Equip line.
  coin->Spawn(rig.level(), &player.inventory, {}, {}, nullptr);
  player.currentWeapon = gun->Spawn(rig.level(), &player.inventory, {}, {}, nullptr);
  (void)carriedBow;
  rig.level().Lives = 7;
  rig.session().ageSeconds = 12.5f;  // the session clock so far
  rig.session().ageHours = 2;

  std::string save;
  const std::string body =
      "Health=80.000000\nAmmo=0|1.000000\nAmmo=1|2.000000\nAmmo=2|3.000000\nAmmo=3|4.000000\nAmmo=4|5.000000\n"
      "Power=2.500000\nPickup=Bow\nEquip=Gun\nLives=7\nAgeSeconds=12.500000\nAgeHours=2\n";
  // The terminating zero is part of the saved string and of the returned length, so it is appended
  // explicitly; a plain literal would lose it.
  const std::string expected = "Level=Level2-1\n" + body + '\0';
  EXPECT_EQ(rig.session().WriteSaveText(&save, "Level2-1"), static_cast<int>(expected.size()));
  EXPECT_EQ(save, expected);

  // A fresh level takes the text as a loaded save does.
  SessionLevel fresh;
  // Bow is added before Gun here, the reverse of SetUp, so the text has to find definitions by
  // name and not by position.
  SpawningDef* freshBow = fresh.AddDef("Bow", kGunBowKinds);
  fresh.AddDef("Gun", kGunBowKinds);
  SavePlayer freshPlayer(fresh.level());
  fresh.level().ProgressText->pending = body;
  fresh.session().ApplySaveText();

  EXPECT_EQ(freshPlayer.health, freshPlayer.GetMaxHealth()) << "health comes back full, not as written";
  EXPECT_NE(freshPlayer.health, 80.0f);
  EXPECT_EQ(Ammo(freshPlayer), (std::array<int, 5>{1, 2, 3, 4, 5}));
  EXPECT_EQ(freshPlayer.chargeLevel, 2.5f);
  EXPECT_EQ(fresh.level().Lives, 7);
  EXPECT_EQ(fresh.session().ageSeconds, 12.5f);
  EXPECT_EQ(fresh.session().ageHours, 2);
  EXPECT_EQ(CarriedNames(freshPlayer.inventory), (std::vector<std::string>{"Bow", "Gun"}));
  ASSERT_NE(freshPlayer.currentWeapon, nullptr);
  EXPECT_EQ(freshPlayer.currentWeapon->DefRef->Name, "Gun");
  EXPECT_EQ(freshPlayer.currentWeapon->Node->GetParent(), freshPlayer.Hand());
  EXPECT_EQ(freshBow->spawned, 1);
  EXPECT_FALSE(fresh.level().ProgressText->pending) << "a text applies once";
  EXPECT_EQ(fresh.level().ProgressText->applied, body);

  // Applying the text filled health up, so it is put back to 80 for the Health line to match body
  // again.
  freshPlayer.health = 80.0f;
  // With no output string the text goes into the pending slot, and with no name it gets no Level
  // line. The returned length still counts one more than the text stored there.
  EXPECT_EQ(fresh.session().WriteSaveText(nullptr, nullptr), static_cast<int>(body.size()) + 1);
  EXPECT_EQ(fresh.level().ProgressText->pending, body) << "the same live state writes the same text";
}

// One text and the state expected after it is applied. A case whose text sets no lives expects 5,
// and one that sets no ammo expects empty slots, because applying starts from those values.
struct ApplyCase {
  const char* name;
  std::string text;
  int lives;
  std::array<int, 5> ammo;
  float ageSeconds;
  int ageHours;
};

TEST_F(SaveTextTest, NumbersOfTheTextReadSafely) {
  // A line counts only once its line feed is there. Ammo without a bar sets all slots, with a bar
  // just the one named. Lives and ammo saturate at the int limits, whereas negative or non-finite
  // seconds become 0. Carry: 7300.5 seconds are 2 hours and 100.5 seconds, which with AgeHours=1
  // gives 3 hours. Cut: "Lives=" plus 249 zeros is exactly 255 characters, so the final "12" is
  // dropped and 0 is read.
  const ApplyCase cases[] = {
      {"last line without a line feed", "Lives=3", 5, {}, 0.0f, 0},
      {"lives", "Lives=3\n", 3, {}, 0.0f, 0},
      {"ammo for every slot", "Ammo=7\n", 5, {7, 7, 7, 7, 7}, 0.0f, 0},
      {"ammo 0 clears every slot", "Ammo=7\nAmmo=0\n", 5, {}, 0.0f, 0},
      {"slot out of range", "Ammo=5|9.000000\nAmmo=-1|9\n", 5, {}, 0.0f, 0},
      {"one slot", "Ammo=2|12.000000\n", 5, {0, 0, 12, 0, 0}, 0.0f, 0},
      {"lines without = and unknown keys", "Lives\nScore=9\nLives=4\n", 4, {}, 0.0f, 0},
      {"lives saturate", "Lives=1e30\n", INT_MAX, {}, 0.0f, 0},
      {"negative lives saturate", "Lives=-1e30\n", INT_MIN, {}, 0.0f, 0},
      {"NaN lives read as 0", "Lives=nan\n", 0, {}, 0.0f, 0},
      {"huge slot number", "Ammo=99999999999999|3\n", 5, {}, 0.0f, 0},
      {"ammo counts saturate", "Ammo=1|-1e20\nAmmo=3|inf\nAmmo=4|nan\n", 5, {0, INT_MIN, 0, INT_MAX, 0}, 0.0f, 0},
      {"negative age", "AgeSeconds=-5\nAgeHours=2\n", 5, {}, 0.0f, 2},
      {"endless age", "AgeSeconds=inf\n", 5, {}, 0.0f, 0},
      {"NaN age", "AgeSeconds=nan\n", 5, {}, 0.0f, 0},
      {"age of hours carries", "AgeSeconds=7300.5\nAgeHours=1\n", 5, {}, 100.5f, 3},
      {"a line over 255 characters is cut", "Lives=" + std::string(249, '0') + "12\n", 0, {}, 0.0f, 0},
  };
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives of 9 and ammo of 1 match no expected result, so a value that applying failed to reset
    // or set cannot pass by accident. The fixture is shared by all cases, which is why this is
    // redone for each.
    rig.level().Lives = 9;
    for (int slot = 0; slot < 5; ++slot) player.SetAmmo(slot, 1);
    rig.session().ageSeconds = 0.0f;
    rig.session().ageHours = 0;
    Apply(c.text);
    EXPECT_EQ(rig.level().Lives, c.lives);
    EXPECT_EQ(Ammo(player), c.ammo);
    EXPECT_EQ(rig.session().ageSeconds, c.ageSeconds);
    EXPECT_EQ(rig.session().ageHours, c.ageHours);
  }
}

TEST_F(SaveTextTest, SavedCountsAtTheTopOfTheRangeTakeAPickupWithoutWrapping) {
  // 1e20 saturates to INT_MAX. 2147483646 must come through exactly, which a float could not do:
  // it would round to 2147483648. Adding 10 to either count would overflow an int.
  Apply("Ammo=1|1e20\nAmmo=3|2147483646\n");
  ASSERT_EQ(Ammo(player), (std::array<int, 5>{0, INT_MAX, 0, 2147483646, 0}));
  // What an ammo pickup does for each slot.
  EXPECT_TRUE(player.AddAmmo(1, 10));
  EXPECT_TRUE(player.AddAmmo(3, 10));
  // The pickup brings the oversized counts down to the caps of 200 and 400, and still reports
  // success.
  EXPECT_EQ(Ammo(player), (std::array<int, 5>{0, 200, 0, 400, 0})) << "held at each slot's cap";
}

TEST_F(SaveTextTest, CarriedWeaponsComeBackOnce) {
  // The first Equip fills the hand, the second finds it taken. Pickup=Nothing names no definition
  // and is passed over without stopping the lines after it.
  Apply("Equip=Gun\nEquip=Bow\nPickup=Bow\nPickup=Nothing\nPickup=Coin\n");
  EXPECT_EQ(CarriedNames(player.inventory), (std::vector<std::string>{"Gun", "Bow", "Coin"}));
  ASSERT_NE(player.currentWeapon, nullptr);
  GameObject* gunInHand = player.currentWeapon;
  EXPECT_EQ(gunInHand->DefRef->Name, "Gun");
  EXPECT_EQ(gunInHand->Node->GetParent(), player.Hand()) << "the gun changed hands";
  EXPECT_EQ(log, (Log{"take out Gun"}))
      << "the second Equip is carried, neither taken out nor put away; the Pickup of a carried weapon adds nothing";

  log.clear();
  Apply("Pickup=Bow\nPickup=Bow\n");
  EXPECT_EQ(CarriedNames(player.inventory), (std::vector<std::string>{"Bow"})) << "the inventory starts empty";
  // One bow from each Apply; the repeated Pickup line in the second text spawned no further one.
  EXPECT_EQ(bow->spawned, 2);
  EXPECT_EQ(log, (Log{"put away Bow"}));
  EXPECT_EQ(player.currentWeapon, nullptr) << "nothing in hand";
  GameObject* carriedBow = player.inventory.NextObject(nullptr);
  ASSERT_NE(carriedBow, nullptr);
  EXPECT_EQ(carriedBow->Node->GetParent(), nullptr) << "a put-away weapon hangs nowhere";
}

TEST_F(SaveTextTest, ADefinitionThatSpawnsNothingIsSkipped) {
  // The false makes this definition yield no object. Its Equip line must not use up the hand, or
  // the gun after it would only be carried.
  rig.AddDef("Ghost", kGunBowKinds, false);
  Apply("Equip=Ghost\nEquip=Gun\n");
  EXPECT_EQ(CarriedNames(player.inventory), (std::vector<std::string>{"Gun"}));
  EXPECT_EQ(player.currentWeapon->DefRef->Name, "Gun");
}

TEST_F(SaveTextTest, SaveWritesTheLevelLine) {
  std::string save;
  rig.session().WriteSaveText(&save, "");
  // rfind with position 0 tests for a prefix, so the rest of the live state does not matter here.
  EXPECT_EQ(save.rfind("Level=TestLv\nHealth=", 0), 0u) << "an empty name writes the level's own";
  rig.session().WriteSaveText(&save, nullptr);
  EXPECT_EQ(save.rfind("Level=TestLv\n", 0), 0u);

  // A level still loading saves the text it has not applied, not the live state.
  rig.level().ProgressText->pending = "Lives=3\n";
  // The s suffix matters: adding '\0' to a bare literal would be pointer arithmetic by zero, and
  // the expected text would lack its final byte.
  const std::string expected = "Level=Level3-3\nLives=3\n"s + '\0';
  EXPECT_EQ(rig.session().WriteSaveText(&save, "Level3-3"), static_cast<int>(expected.size()));
  EXPECT_EQ(save, expected);
}

TEST_F(SaveTextTest, LevelChangeReportsThePlayTimeAndCarriesTheState) {
  std::string next;
  int seconds = -1;
  rig.level().LevelFinishedCallback = [&](const char* name, int s) {
    next = name;
    seconds = s;
  };
  rig.session().levelHours = 1;  // the level clock after an hour and a minute of play
  rig.session().levelSeconds = 59.5f;
  rig.session().ChangeLevel("Level1-2");
  EXPECT_EQ(next, "Level1-2");
  // 3600 + 59.5 is 3659.5, so the half second is rounded up to 3660 and not cut off.
  EXPECT_EQ(seconds, 3660);
  ASSERT_TRUE(rig.level().ProgressText->pending);
  EXPECT_EQ(rig.level().ProgressText->pending->rfind("Health=", 0), 0u) << "no Level= line for a level change";

  // ChangeLevel above left its text pending. It has to go first, since pending text is what a save
  // would write, and the final check needs an empty slot to prove that nothing was stored.
  rig.level().ProgressText->pending.reset();
  rig.level().Player = nullptr;
  std::string save = "unchanged";
  EXPECT_EQ(rig.session().WriteSaveText(&save, "x"), 0);
  EXPECT_EQ(save, "unchanged");
  rig.session().ChangeLevel("Level1-2");
  EXPECT_FALSE(rig.level().ProgressText->pending) << "no player, no text";
}

// With replay set, the applied text becomes pending again, replacing "Lives=9", and if none was
// applied the slot ends up empty. Without replay the pending text stays. Either way applied and
// replay are cleared.
TEST(ProgressTextSlotTest, TheLevelGoingSettlesTheSlot) {
  struct Case {
    bool replay;
    std::optional<std::string> applied;
    std::optional<std::string> pendingAfter;
  };
  const Case cases[] = {
      {true, "Lives=2\n", "Lives=2\n"},
      {true, std::nullopt, std::nullopt},
      {false, "Lives=2\n", "Lives=9\n"},
  };
  for (const Case& c : cases) {
    ProgressTextSlot slot{"Lives=9\n", c.applied, c.replay};
    {
      LevelData level;
      level.ProgressText = &slot;
    }
    EXPECT_EQ(slot.pending, c.pendingAfter);
    EXPECT_FALSE(slot.applied);
    EXPECT_FALSE(slot.replay);
  }
}

TEST(AppendFormatTest, OneValueFormatsWithoutUndefinedBehaviour) {
  struct Case {
    const char* format;
    double value;
    const char* text;
    bool answer;
  };
  // A %d or %ld value is cut towards zero, saturates at the 32-bit limits and turns NaN into 0. A
  // format is refused if it has two conversions, none, or one that does not take a number. 2.25 is
  // exact in binary, so one decimal rounds the tie to the even digit, 2.2.
  const Case cases[] = {
      {"Lives=%d\n", 3.9, "Lives=3\n", true},
      {"%d", std::nan(""), "0", true},
      {"%d", 1e20, "2147483647", true},
      {"%ld", -1e20, "-2147483648", true},
      {"%f", 1.5, "1.500000", true},
      {"%5.1f|", 2.25, "  2.2|", true},
      {"100%% %d", 7, "100% 7", true},
      {"%d %d", 1, "", false},
      {"%n", 1, "", false},
      {"%s", 1, "", false},
      {"", 1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The leading "<" shows that text is appended, and that a refused format leaves the string as
    // it was.
    std::string text = "<";
    EXPECT_EQ(AppendFormatNumber(text, c.format, c.value), c.answer);
    EXPECT_EQ(text, "<"s + c.text);
  }
  std::string text;
  EXPECT_TRUE(AppendFormatString(text, "Equip=%s\n", "Gun"));
  // An empty result counts as failure even though the format itself is valid.
  EXPECT_FALSE(AppendFormatString(text, "%s", ""));
  EXPECT_FALSE(AppendFormatString(text, "%d", "Gun"));
  EXPECT_EQ(text, "Equip=Gun\n");
  const std::string longName(2000, 'x');
  text.clear();
  EXPECT_TRUE(AppendFormatString(text, "%s", longName.c_str()));
  // 1023 characters plus the terminating zero make 1024; the longer name is shortened, yet the
  // call still returns true.
  EXPECT_EQ(text.size(), 1023u) << "cut to the buffer";
}

}  // namespace
}  // namespace zov::game::test

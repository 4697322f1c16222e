#include <cstdio>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "hud/IngameEventLines.h"
#include "tests/world/SessionTestKit.h"

namespace zov::game::test {
namespace {

constexpr int kWeaponKinds = DefKind::Pickup | DefKind::Weapon;

// A counter line of the player's in-game events: logs when it is picked.
class CounterLine : public IngameEventLine {
 public:
  CounterLine(Log* log, int index) : log(log), index(index) {}
  bool Load(FileCursor&, const IngameEventContext&) override { return true; }
  bool Prepare(const IngameEventContext&) override {
    log->push_back("counter line " + std::to_string(index));
    return true;
  }
  bool Play(const IngameEventContext&) override { return true; }
  Log* log;
  int index;
};

// A level with a player, three Defs and eight instance ids; the carried objects keep their
// pickup ids in a map and log their states, and each spawn whether the player's events fire.
class QuickSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.record = &carry;
    carry.player = &player;
    gun = rig.AddDef("Gun", DefKind::Weapon);
    bow = rig.AddDef("Bow", kWeaponKinds);
    coin = rig.AddDef("Coin", DefKind::Pickup);
    rig.level().Name = "Level2-1";
    rig.level().InstanceCount = 8;
    rig.level().InstanceFlags.assign(8, 0);
  }
  GameObject* Carry(SpawningDef* def, std::uint32_t id = 0, const char* name = nullptr) {
    GameObject* o = def->Spawn(rig.level(), &player.inventory, {}, {}, nullptr);
    if (id != 0) o->SetInstanceId(id);
    if (name != nullptr) o->SetName(name);
    return o;
  }
  // What a load rebuilt, in one line.
  std::string State() {
    LevelData& level = rig.level();
    std::string s = "coll=" + std::to_string(level.Collectables) + " qub=" + std::to_string(level.QuibbetsFound);
    char number[64];
    std::snprintf(number, sizeof number, " hp=%g power=%g ammo=", player.health, player.chargeLevel);
    s += number;
    for (int slot = 0; slot < 5; ++slot) s += std::to_string(player.GetAmmo(slot)) + ",";
    s += " inv=";
    for (GameObject* o = player.inventory.NextObject(nullptr); o != nullptr; o = player.inventory.NextObject(o)) {
      s += o->DefRef->Name + "#" + std::to_string(o->InstanceId);
      if (o->InstanceName) s += "'" + *o->InstanceName + "'";
      if (auto it = pickupIds.find(o); it != pickupIds.end()) s += "$" + it->second;
      s += o == player.currentWeapon ? "* " : " ";
    }
    s += "flags=";
    for (std::uint32_t f : level.InstanceFlags) s += std::to_string(f);
    return s;
  }
  void Load(const std::string& text) {
    rig.level().QuickSaveText = text;
    rig.level().HasQuickSave = true;
    rig.level().QuickLoad();
  }

  Log log;
  SessionLevel rig;
  SpawningDef* gun = nullptr;
  SpawningDef* bow = nullptr;
  SpawningDef* coin = nullptr;
  SavePlayer player{rig.level()};
  CarryRecord carry{&log, {}};
  std::map<GameObject*, std::string>& pickupIds = carry.ids;
};

TEST_F(QuickSaveTest, SaveWritesTheLinesAndLoadRestoresThem) {
  LevelData& level = rig.level();
  level.Collectables = 7;
  level.QuibbetsFound = 2;
  level.EnemyIds = {4, 0, 5};
  level.KilledIds = {4};
  player.health = 80.0f;
  for (int slot = 0; slot < 5; ++slot) player.SetAmmo(slot, slot + 1);
  player.chargeLevel = 2.5f;
  player.EquipWeapon(Carry(gun, 3));
  pickupIds[Carry(coin, 5, "a|b")] = "$001:002";
  Carry(bow);
  Carry(coin, 6, "line\nbreak%");
  level.InstanceFlags[2] = 3;
  level.InstanceFlags[6] = 2;
  level.InstanceFlags[7] = 1;

  level.QuickSave();
  ASSERT_TRUE(level.HasQuickSave);
  EXPECT_EQ(*level.QuickSaveText,
            "Level=Level2-1\nCollPickedup=7\nQubPickedup=2\nHealth=80.000000\nAmmo=0|1.000000\nAmmo=1|2.000000\n"
            "Ammo=2|3.000000\nAmmo=3|4.000000\nAmmo=4|5.000000\nPower=2.500000\nEquip=Gun|3|NULL\n"
            "Pickup=Coin|5|$001:002|a%7Cb\nPickup=Bow|0|NULL\nPickup=Coin|6|NULL|line%0Abreak%25\n"
            "Flag_Pickup=2\nFlag_Pickup=6\n");
  EXPECT_EQ(level.QuickSaveEnemyCount, 2);
  EXPECT_EQ(level.QuickSaveKilledCount, 1);

  // The player's counter event, which picks its line by the quibbets found.
  auto counter = std::make_unique<IngameEvent>();
  counter->playMode = 3;
  for (int i = 0; i < 4; ++i) counter->lines.push_back(std::make_unique<CounterLine>(&log, i));
  player.characterDef->ingameEvents.events.push_back(std::move(counter));
  level.QuibbetTotal = 10;

  // Everything changes; the load brings the checkpoint back (health full, not as saved).
  level.Collectables = 30;
  level.QuibbetsFound = 9;
  level.EnemyIds.clear();
  level.KilledIds = {1, 2, 3};
  level.KilledCount = 3;
  level.InstanceFlags.assign(8, 0);
  player.health = 10.0f;
  for (int slot = 0; slot < 5; ++slot) player.SetAmmo(slot, 9);
  player.chargeLevel = 0.0f;
  player.ClearInventory();
  pickupIds.clear();
  log.clear();
  level.QuickLoad();
  EXPECT_EQ(State(),
            "coll=7 qub=2 hp=150 power=2.5 ammo=1,2,3,4,5, inv=Coin#5'a|b'$$001:002 Bow#0 Coin#6'line\nbreak%' Gun#3* "
            "flags=00330330");
  EXPECT_EQ(level.EnemyIds, (std::vector<std::int16_t>{4, 0, 5}));
  EXPECT_EQ(level.EnemyCount, 2);
  EXPECT_EQ(level.KilledIds, (std::vector<std::int16_t>{4}));
  EXPECT_EQ(level.KilledCount, 1);
  EXPECT_EQ(log, (Log{"spawn Gun events off", "spawn Coin events off", "spawn Bow events off",
                      "spawn Coin events off", "put away Bow", "counter line 2"}))
      << "the objects come back with the events off; then the counter event picks the line of the loaded count";
  EXPECT_TRUE(player.EventsEnabled());
  ASSERT_NE(player.currentWeapon, nullptr);
  EXPECT_EQ(player.currentWeapon->Node->GetParent(), player.Hand()) << "the gun is back in hand";
  EXPECT_FALSE(level.CollectablesLocked);
  EXPECT_TRUE(level.HasQuickSave) << "later loads return to the same checkpoint";
}

TEST_F(QuickSaveTest, LoadWithoutCheckpointOnlyResetsThePlayer) {
  for (int slot = 0; slot < 5; ++slot) player.SetAmmo(slot, 4);
  Carry(coin);
  player.EquipWeapon(Carry(gun));
  player.health = 10.0f;
  log.clear();
  rig.level().QuickLoad();
  EXPECT_TRUE(log.empty()) << "nothing spawns";
  EXPECT_EQ(player.health, 150.0f) << "the respawn reset fills the health";
  EXPECT_EQ(player.currentWeapon, nullptr) << "and empties the hand";
  EXPECT_EQ(player.GetAmmo(0), 4);
  EXPECT_EQ(CarriedNames(player.inventory), (std::vector<std::string>{"Coin", "Gun"}));
}

TEST_F(QuickSaveTest, LoadedLinesTable) {
  struct Case {
    const char* level;
    const char* text;
    const char* state;
  };
  const Case cases[] = {
      {"Level2-1", "CollPickedup=4\nQubPickedup=3\nHealth=1.0\n", "coll=4 qub=3 hp=150 power=0 ammo=0,0,0,0,0, inv=flags=00000000"},
      // The first level keeps its counters.
      {"LEVEL1-1", "CollPickedup=4\nQubPickedup=3\n", "coll=1 qub=1 hp=150 power=0 ammo=0,0,0,0,0, inv=flags=00000000"},
      // The last line lacks its "\n" and is not read.
      {"Level2-1", "Ammo=1|6\nPower=3.5", "coll=1 qub=1 hp=150 power=0 ammo=0,6,0,0,0, inv=flags=00000000"},
      {"Level2-1", "Ammo=7\nAmmo=2|2.9\n", "coll=1 qub=1 hp=150 power=0 ammo=7,7,2,7,7, inv=flags=00000000"},
      // Slots outside 0 to 4 are refused.
      {"Level2-1", "Ammo=-1|9\nAmmo=5|9\nAmmo=-2147483649|9\n", "coll=1 qub=1 hp=150 power=0 ammo=0,0,0,0,0, inv=flags=00000000"},
      // The first of two Equip lines ends in the inventory, put away; the second is equipped.
      {"Level2-1", "Equip=Gun|0|NULL\nEquip=Bow|0|NULL\n", "coll=1 qub=1 hp=150 power=0 ammo=0,0,0,0,0, inv=Gun#0 Bow#0* flags=00000000"},
      // Ids outside 1 .. count-1 flag nothing; a negative one is not given.
      {"Level2-1", "Pickup=Coin|-4|NULL\nPickup=coin|9|x|n\nPickup=Coin|7\nFlag_Pickup=0\nFlag_Pickup=8\nFlag_Pickup=-1\nFlag_Pickup=1\n",
       "coll=1 qub=1 hp=150 power=0 ammo=0,0,0,0,0, inv=Coin#0 Coin#9'n'$x Coin#7 flags=03000003"},
      // Lines without '=' or with unknown keys and Defs are skipped.
      {"Level2-1", "Garbage\nLevel=Other\nPickup=NoSuchDef|2\n=\n", "coll=1 qub=1 hp=150 power=0 ammo=0,0,0,0,0, inv=flags=00000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rig.level().Name = c.level;
    rig.level().Collectables = 1;
    rig.level().QuibbetsFound = 1;
    rig.level().InstanceFlags.assign(8, 0);
    player.health = 50.0f;
    player.chargeLevel = 0.0f;
    pickupIds.clear();
    Load(c.text);
    EXPECT_EQ(State(), c.state);
  }
}

TEST_F(QuickSaveTest, SaveMarksTheLevelsSpecialCollectableInInventories) {
  const char* defs[] = {"VekCash", "KrossoRuby", "YsselGoldbar", "Fish_skeleton_pickup"};
  for (const char* name : defs) {
    SpawningDef* def = rig.AddDef(name, DefKind::Pickup);
    Carry(def);
    def->Spawn(rig.level(), &rig.level(), {}, {}, nullptr);  // lying in the level: not marked
  }
  const std::pair<const char*, const char*> cases[] = {
      {"Level1-2", "VekCash"},   {"Level2-2", "KrossoRuby"},           {"level3-1", "YsselGoldbar"},
      {"Level5-1", nullptr},     {"Level4-1", "Fish_skeleton_pickup"}, {"Lv", "Fish_skeleton_pickup"},
  };
  for (const auto& [level, marked] : cases) {
    SCOPED_TRACE(level);
    rig.level().Name = level;
    log.clear();
    rig.level().QuickSave();
    EXPECT_EQ(log, marked != nullptr ? Log{std::string("state ") + marked + " 1"} : Log{});
  }
}

TEST_F(QuickSaveTest, NothingHappensWithoutAPlayer) {
  player.health = 10.0f;
  rig.level().Player = nullptr;
  rig.level().QuickSave();
  EXPECT_FALSE(rig.level().HasQuickSave);
  Load("Ammo=3\n");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(player.GetAmmo(0), 0);
  EXPECT_EQ(player.health, 10.0f) << "no respawn reset";
  rig.level().Player = &player;
}

}  // namespace
}  // namespace zov::game::test

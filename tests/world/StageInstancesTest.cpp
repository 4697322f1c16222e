// Instance records: their names, the spawns at load, on respawn and by name, and the
// player's collection of the stage's pickups.
#include <gtest/gtest.h>

#include <map>

#include "WorldTestKit.h"
#include "characters/ChickenWalker.h"
#include "effects/EffectDefs.h"
#include "effects/RechargeEffect.h"
#include "tests/fixtures/StandInPlayer.h"
#include "scene/NiNode.h"
#include "scene/NiVKTObjects.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using test::Log;

// What a bench's objects answer as pickups, and what the stage asked of them.
struct ObjectProbe {
  const PickupFacts* pickup = nullptr;  // every object's facts; none: no object is a pickup
  std::vector<std::string> ids;         // "a,b" of each SetIdNumbers
  std::vector<GameObject*> reset;       // each ResetMotion
};

// An object that logs its spawn and keeps its drop list.
class PlacedObject : public GameObject {
 public:
  PlacedObject(LevelData* level, Def* def, ObjectProbe* probe) : GameObject(level, def), probe(probe) {}
  void Init() override {}
  void SetDropList(const char* text) override { dropList = text != nullptr ? text : "(none)"; }
  bool ReadPickupFacts(PickupFacts& facts) const override {
    if (probe->pickup == nullptr) return false;
    facts = *probe->pickup;
    return true;
  }
  void SetIdNumbers(std::uint32_t a, std::uint32_t b) override {
    probe->ids.push_back(std::to_string(a) + "," + std::to_string(b));
  }
  void ResetMotion() override { probe->reset.push_back(this); }
  ObjectProbe* probe;
  bool Update() override {
    ++updates;
    return GameObject::Update();
  }
  std::string dropList;
  int updates = 0;
};

// A Def of a kind mask that spawns a PlacedObject where it is asked to and logs it.
class SpawningDef : public Def {
 public:
  SpawningDef(std::string name, int mask, Log* log, ObjectProbe* probe)
      : Def(std::move(name)), mask(mask), log(log), probe(probe) {}
  std::string_view GetTypeName() const override { return "SpawningDef"; }
  bool IsKind(int flags) const override { return MaskHolds(mask, flags); }
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* name) override {
    auto* object = new PlacedObject(&level, this, probe);
    object->SetOwner(owner);
    object->SetRotate(rotation);
    object->SetTranslate(position);
    log->push_back("spawn " + Name + " " + (name != nullptr ? name : "-") +
                   (owner == &level ? " level" : (owner != nullptr && owner->IsKind(2) ? " stage" : " other")));
    return object;
  }
  int mask;
  Log* log;
  ObjectProbe* probe;
};

// Stands at `position`; records its sound events.
class StandingPlayer : public fixtures::SoundEventPlayer {
 public:
  ni::NiPoint3 GetTranslate() override { return position; }
};

// A level with Defs of every kind the stage code asks about, and a stage whose rooms are
// filled (so its objects run).
struct InstanceBench {
  InstanceBench() {
    level.Defs = &defs;
    level.InstanceCount = 16;
    level.InstanceFlags.assign(16, 0);
    for (auto [name, mask] : std::initializer_list<std::pair<const char*, int>>{
             {"Enemy", 0x200001}, {"Crate", 0x1000}, {"Goo", 0x20000}, {"Hero", 3}, {"Coin", 4},
             {"Quibbet_Gold", 4}, {"Barrel", 0x40}, {"Shot", 0x10}, {"Ammo", 0x804}, {"Orb", 0x100004},
             {"Health", 0x404}, {"Gun", 0xC}, {"VekCash", 4}, {"RedKeyCard", 4}, {"Drill", 4}}) {
      defs.Add(std::make_unique<SpawningDef>(name, mask, &log, &probe));
    }
    stage = level.CreateStage("A");
    stage->RoomObjects.push_back(ni::NiNew<ni::NiNode>());
  }
  ~InstanceBench() { DecomposeCorpses = true; }

  // An "Instances" node of NiVKTNodes with these names, read by the stage.
  void Read(const std::vector<std::string>& names) {
    ni::NiPointer<ni::NiNode> node = ni::NiNew<ni::NiNode>();
    for (const std::string& name : names) {
      ni::NiPointer<ni::NiVKTNode> child = ni::NiNew<ni::NiVKTNode>();
      child->name = name;
      child->local.translation = {1.0f, 2.0f, 3.0f};
      node->AttachChild(child.Get());
    }
    stage->ReadInstances(node.Get());
  }

  Log log;
  ObjectProbe probe;
  LevelData level;
  DefLibrary defs;
  Stage* stage;
};

TEST(StageInstancesTest, InstanceNodeNamesFollowTheirGrammar) {
  struct Case {
    const char* node;
    const char* def;  // null: no record
    std::uint32_t id;
    const char* name;
  };
  const Case cases[] = {
      {"Coin|001f::ammo1", "Coin", 0x1f, "ammo1"},
      {"Coin|0002", "Coin", 2, "(noname)"},
      {"Coin|0002::", "Coin", 2, ""},
      {"Coin|0002:", "Coin", 2, ""},  // the name would start past the end
      {"coin|12345::x", "Coin", 0x1234, "x"},
      {"Coin|0003::A_Name_Well_Over_Thirty_One_Characters", "Coin", 3, "A_Name_Well_Over_Thirty_One_Cha"},
      {"Coin|zz::bad", nullptr, 0, nullptr},
      {"Coin::nobar", nullptr, 0, nullptr},
      {"Unknown|0001::u", nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    InstanceBench bench;
    bench.Read({c.node});
    if (c.def == nullptr) {
      EXPECT_TRUE(bench.stage->Instances.empty());
      continue;
    }
    ASSERT_EQ(bench.stage->Instances.size(), 1u);
    const InstanceRecord& record = bench.stage->Instances[0];
    EXPECT_EQ(record.DefRef->Name, c.def);
    EXPECT_EQ(record.InstanceId, c.id);
    EXPECT_EQ(record.Name, c.name);
    EXPECT_EQ(record.Position.y, 2.0f);
    EXPECT_TRUE(bench.log.empty());  // pickups wait for the script
  }
}

TEST(StageInstancesTest, TheLoadSpawnsStaticsLiquidsPlayersAndWhatCameBack) {
  InstanceBench bench;
  std::vector<std::uint32_t>& flags = bench.level.InstanceFlags;
  flags[1] = 0x20;
  flags[2] = 0x22;
  flags[5] = 0x02;
  flags[8] = 0x20;
  bench.Read({"Enemy|0001::back", "Enemy|0002::gone", "Enemy|0003::waits", "Crate|0004::crate",
              "Crate|0005::taken", "Goo|0006::goo", "Hero|0007::hero", "Coin|0008::coin", "Crate|00ff::far"});
  EXPECT_EQ(bench.log, (Log{"spawn Enemy back stage", "spawn Crate crate stage", "spawn Goo goo stage",
                            "spawn Hero hero level", "spawn Coin coin stage", "spawn Crate far stage"}));
  for (std::uint32_t id : {1u, 4u, 6u, 7u, 8u}) EXPECT_EQ(flags[id], 0x21u) << id;
  EXPECT_EQ(flags[2], 0x22u);
  EXPECT_EQ(flags[3], 0u);
  EXPECT_EQ(flags[5], 0x02u);

  // Read again while records are held: no new records; what the state table marks as
  // spawned stays away, and only the static whose id it cannot hold comes twice.
  bench.log.clear();
  bench.Read({"Enemy|0009::new"});
  EXPECT_EQ(bench.stage->Instances.size(), 9u);
  EXPECT_EQ(bench.log, (Log{"spawn Crate far stage"}));
}

TEST(StageInstancesTest, SpawningByNameChecksTheStateOnlyWhenAsked) {
  InstanceBench bench;
  bench.Read({"Quibbet_Gold|0003::q", "Coin|0004::c"});
  bench.stage->Instances[1].DropList = "Ammo;Orb";
  bench.level.GetPickupState(3, 0);
  bench.level.PickupStates.begin()->second = 1;  // the quibbet was taken
  bench.probe.ids.clear();
  const std::vector<std::string>& ids = bench.probe.ids;
  bench.stage->SpawnNamedInstance("Q", true);
  EXPECT_TRUE(bench.log.empty());
  bench.stage->SpawnNamedInstance("Q", false);
  EXPECT_EQ(bench.log, (Log{"spawn Quibbet_Gold q stage"}));
  EXPECT_EQ(bench.level.InstanceFlags[3], 0u);  // unchecked spawns are not marked
  GameObject* coin = bench.stage->SpawnInstance(bench.stage->Instances[1], true);
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(static_cast<PlacedObject*>(coin)->dropList, "Ammo;Orb");
  EXPECT_EQ(bench.level.InstanceFlags[4], 0x21u);
  EXPECT_EQ(coin->InstanceId, 4u);
  EXPECT_EQ(ids, (std::vector<std::string>{"3,0", "4,0"}));
  bench.stage->SpawnNamedInstance(nullptr, true);
  bench.stage->SpawnNamedInstance("nobody", true);
  EXPECT_EQ(bench.log.size(), 2u);
}

TEST(StageInstancesTest, RespawnKeepsStaticsAndBringsPickupsBackBeforeDestructables) {
  InstanceBench bench;
  bench.Read({"Crate|0001::crate", "Goo|0002::goo", "Barrel|0003::barrel", "Coin|0004::coin", "Enemy|0005::enemy",
              "Coin|0006::held"});
  for (InstanceRecord& record : bench.stage->Instances) {
    if (record.DefRef->Name != "Crate" && record.DefRef->Name != "Goo") bench.stage->SpawnInstance(record, true);
  }
  // The held coin moved to an inventory: it still exists and keeps its state.
  test::RecordingOwner inventory(&bench.log);
  GameObject* held = nullptr;
  for (GameObject* o = bench.stage->NextObject(nullptr); o != nullptr; o = bench.stage->NextObject(o)) {
    if (o->InstanceId == 6) held = o;
  }
  ASSERT_NE(held, nullptr);
  held->SetOwner(&inventory);
  auto* shot = new PlacedObject(&bench.level, bench.defs.Find("Shot"), &bench.probe);
  shot->SetOwner(&bench.level);
  DecomposeCorpses = false;
  bench.probe.reset.clear();
  const std::vector<GameObject*>& reset = bench.probe.reset;
  bench.log.clear();

  bench.stage->Respawn();
  EXPECT_TRUE(DecomposeCorpses);
  EXPECT_EQ(bench.level.FirstObject, nullptr);  // the projectile went
  EXPECT_EQ(bench.log, (Log{"spawn Coin coin stage", "spawn Barrel barrel stage"}));
  int statics = 0, liquids = 0, others = 0;
  for (GameObject* o = bench.stage->NextObject(nullptr); o != nullptr; o = bench.stage->NextObject(o)) {
    (o->DefRef->Name == "Crate" ? statics : (o->DefRef->Name == "Goo" ? liquids : others))++;
  }
  EXPECT_EQ(statics, 1);
  EXPECT_EQ(liquids, 1);
  EXPECT_EQ(others, 2);  // the coin and the barrel again; the enemy waits for the script
  EXPECT_EQ(reset.size(), 1u);
  EXPECT_EQ(bench.level.InstanceFlags[5], 0u);
  EXPECT_EQ(bench.level.InstanceFlags[6], 0x21u);
}

// The player at the origin and one pickup of a Def, with the pickup facts every object
// answers.
struct CollectionBench : InstanceBench {
  CollectionBench() {
    level.Player = &player;
    probe.pickup = &pickup;
  }
  ~CollectionBench() { level.Player = nullptr; }
  // The recharge icon's Def, with a texture for each of its six kinds, joins the level's Defs.
  void AddRecharge() {
    auto def = std::make_unique<RechargeEffectDef>("RechargeEff");
    for (ni::NiPointer<ni::NiSourceTexture>& texture : def->Textures) texture = ni::NiNew<ni::NiSourceTexture>();
    defs.Add(std::move(def));
  }
  // The recharge icons the pickups started, on the stage: "<name> <kind>".
  std::vector<std::string> Recharges() const {
    std::vector<std::string> found;
    for (GameObject* o = stage->NextObject(nullptr); o != nullptr; o = stage->NextObject(o)) {
      if (auto* icon = dynamic_cast<RechargeEffect*>(o)) {
        found.push_back(icon->InstanceName.value_or("") + " " + std::to_string(icon->kind));
      }
    }
    return found;
  }
  // Places one pickup and runs one tick; true when the player took it.
  bool Offer(const char* def, ni::NiPoint3 at) {
    auto* object = new PlacedObject(&level, defs.Find(def), &probe);
    object->SetOwner(stage);
    object->SetTranslate(at);
    stage->UpdatePickups();
    return object->OwnerRef == &player.inventory;
  }
  StandingPlayer player;
  PickupFacts pickup{true, false, 0, 0.0f};
};

TEST(StageInstancesTest, ThePlayerCollectsPickupsWithinReach) {
  struct Case {
    ni::NiPoint3 at;
    bool taken;
  };
  const Case cases[] = {
      {{4.9f, 9.9f, 0.0f}, true}, {{0.0f, -0.9f, 4.9f}, true}, {{5.0f, 0.0f, 0.0f}, false},
      {{3.0f, 0.0f, 4.0f}, false}, {{0.0f, 10.0f, 0.0f}, false}, {{0.0f, -1.0f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.at.x << " " << c.at.y << " " << c.at.z);
    CollectionBench bench;
    EXPECT_EQ(bench.Offer("Coin", c.at), c.taken);
  }
  // Always-collect pickups ignore the reach; nothing is taken from a dead player.
  CollectionBench bench;
  bench.pickup.alwaysCollect = true;
  EXPECT_TRUE(bench.Offer("Coin", {50.0f, 50.0f, 0.0f}));
  bench.player.health = 0.0f;
  EXPECT_FALSE(bench.Offer("Coin", {0.0f, 0.0f, 0.0f}));
}

TEST(StageInstancesTest, EachKindOfPickupHasItsOwnRule) {
  struct Case {
    const char* def;
    int amount;
    float floatAmount;
    float chargeLevel;
    bool walker;
    bool withRecharge;
    bool taken;
    std::vector<int> sounds;
    std::vector<std::string> recharges;
  };
  const Case cases[] = {
      {"Ammo", 25, 0, 0, false, true, true, {114}, {"Rechargeive 3"}},
      {"Ammo", 50, 0, 0, false, true, true, {115}, {"Rechargeive 4"}},
      {"Ammo", 100, 0, 0, false, true, true, {115}, {"Rechargeive 5"}},
      {"Ammo", 7, 0, 0, false, true, true, {114}, {}},
      {"Ammo", 25, 0, 0, false, false, true, {}, {}},
      {"Orb", 0, 0, 3.9f, false, true, true, {122}, {}},
      {"Orb", 0, 0, 4.0f, false, true, false, {}, {}},
      {"Health", 0, 50, 0, false, true, false, {}, {}},  // full health
      {"Health", 0, 29.9f, 0, true, true, true, {119}, {"Rechargeive 0"}},
      {"Health", 0, 100, 0, true, true, true, {120}, {"Rechargeive 2"}},
      {"Health", 0, 150, 0, true, true, true, {120}, {}},
      {"Gun", 0, 0, 0, false, true, true, {116}, {}},
      {"VekCash", 0, 0, 0, false, true, true, {118}, {}},
      {"RedKeyCard", 0, 0, 0, false, true, true, {117}, {}},
      {"Drill", 0, 0, 0, false, true, true, {117}, {}},
      {"Coin", 0, 0, 0, false, true, true, {}, {}},
  };
  ChickenWalker walker;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.def << " " << c.amount << " " << c.floatAmount << " " << c.chargeLevel);
    CollectionBench bench;
    if (c.withRecharge) bench.AddRecharge();
    bench.pickup.amount = c.amount;
    bench.pickup.floatAmount = c.floatAmount;
    bench.player.chargeLevel = c.chargeLevel;
    bench.player.walker = c.walker ? &walker : nullptr;
    EXPECT_EQ(bench.Offer(c.def, {1.0f, 0.0f, 1.0f}), c.taken);
    bench.player.walker = nullptr;  // the test's walker, not the player's to delete
    EXPECT_EQ(bench.player.Kinds(), c.sounds);
    EXPECT_EQ(bench.Recharges(), c.recharges);
  }
  // A second weapon of a kind the player holds plays nothing.
  CollectionBench bench;
  EXPECT_TRUE(bench.Offer("Gun", {1.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(bench.Offer("Gun", {1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(bench.player.Kinds(), (std::vector<int>{116}));
}

TEST(StageInstancesTest, AStageWithoutRoomObjectsDoesNotRun) {
  CollectionBench bench;
  bench.stage->RoomObjects.clear();
  EXPECT_FALSE(bench.Offer("Coin", {0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(bench.stage->Time, 0.0f);
  EXPECT_EQ(static_cast<PlacedObject*>(bench.stage->FirstObject)->updates, 0);
  // Without a player the clock runs but the objects do not.
  bench.stage->RoomObjects.push_back(ni::NiNew<ni::NiNode>());
  bench.level.Player = nullptr;
  bench.stage->UpdatePickups();
  EXPECT_GT(bench.stage->Time, 0.0f);
  EXPECT_EQ(static_cast<PlacedObject*>(bench.stage->FirstObject)->updates, 0);
}

}  // namespace
}  // namespace zov::game

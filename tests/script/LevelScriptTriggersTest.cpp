#include "script/LevelScriptTriggers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "characters/Character.h"
#include "characters/GenericNPCDef.h"
#include "characters/PlayerDef.h"
#include "effects/Destructable.h"
#include "shell/Pad.h"
#include "world/LevelAnimation.h"
#include "world/LevelAnimations.h"
#include "characters/Player.h"
#include "scene/NiNode.h"
#include "world/Stage.h"
#include "script/MemoryManager.h"
#include "tests/script/LevelScriptHarness.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using game::TriggerVolume;
constexpr auto kG = ScriptImageBuilder::kGlobals;
constexpr float kFar = TriggerVolume::kFarDistance;

// native (global a, global b) -> global at.
void CallOnGlobals(ScriptImageBuilder& b, std::uint32_t index, std::vector<std::uint32_t> globals, std::uint32_t at,
                   bool result = true) {
  for (std::uint32_t g : globals) b.Push(kG, g);
  b.Native(0, index);
  if (result) b.Pop(kG, at);
}

TEST(LevelScriptTriggersTest, GroupsAddRemoveAndTest) {
  ScriptImageBuilder b;
  b.GlobalsSize(128);
  CallNative(b, 191, {}, 0, 4);               // 0: AND group
  CallNative(b, 192, {}, 4, 4);               // 4: OR group
  CallNative(b, 213, {std::uint32_t{0}}, 8, 4);  // 8: fixed 0
  CallNative(b, 213, {std::uint32_t{1}}, 12, 4);  // 12: fixed 1
  CallNative(b, 212, {}, 16, 4);              // 16: fixed 0
  CallOnGlobals(b, 189, {0}, 20);             // empty AND tests false
  CallOnGlobals(b, 189, {4}, 24);             // empty OR tests false
  CallOnGlobals(b, 193, {0, 0}, 28);          // a group into itself: false
  b.Push(kG, 0);
  b.PushInt(0);
  b.Native(0, 193);
  b.Pop(kG, 32);                              // member 0: false
  CallOnGlobals(b, 193, {4, 12}, 36);         // true
  CallOnGlobals(b, 193, {4, 12}, 40);         // twice: false
  CallOnGlobals(b, 189, {4}, 44);             // OR with a set member: true
  CallOnGlobals(b, 193, {0, 8}, 48);          // AND: unset, then set
  CallOnGlobals(b, 193, {0, 12}, 52);
  CallOnGlobals(b, 189, {0}, 56);             // false
  CallOnGlobals(b, 194, {0, 8}, 60);          // remove the unset one: true
  CallOnGlobals(b, 189, {0}, 64);             // now true
  CallOnGlobals(b, 194, {0, 8}, 68);          // not a member any more: false
  CallOnGlobals(b, 197, {0}, 72);             // a group has no distance
  CallOnGlobals(b, 190, {12}, 76);            // delete the fixed 1: result 0
  CallOnGlobals(b, 189, {0}, 80);             // its id names nothing now: false
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  for (std::uint32_t id : {0u, 4u, 8u, 12u, 16u}) EXPECT_NE(h.Global(id), 0u) << id;
  struct Want {
    std::uint32_t at, value;
  };
  for (Want w : {Want{20, 0}, {24, 0}, {28, 0}, {32, 0}, {36, 1}, {40, 0}, {44, 1}, {48, 1}, {52, 1}, {56, 0},
                 {60, 1}, {64, 1}, {68, 0}, {76, 0}, {80, 0}}) {
    EXPECT_EQ(h.Global(w.at), w.value) << "global " << w.at;
  }
  EXPECT_EQ(h.GlobalFloat(72), kFar);
  // The record carries the tag, the last state and the kind.
  const std::uint32_t group = h.Global(4);
  EXPECT_EQ(h.Word(group), game::LevelScriptTriggers::kOrGroupTag);
  EXPECT_EQ(h.Word(group + 4), 1u);
  EXPECT_EQ(h.Word(group + 8), 9u);
  EXPECT_EQ(h.volumes().FindById(h.Global(12)), nullptr);
}

TEST(LevelScriptTriggersTest, CrossLinkedGroupsTestFalseAndAllStopsAtTheFirstUnset) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  CallNative(b, 191, {}, 0, 4);
  CallNative(b, 191, {}, 4, 4);
  CallOnGlobals(b, 193, {0, 4}, 8);
  CallOnGlobals(b, 193, {4, 0}, 12);
  CallOnGlobals(b, 189, {0}, 16);
  CallNative(b, 191, {}, 20, 4);
  CallNative(b, 212, {}, 24, 4);
  CallNative(b, 195, {std::string("BoxDoor"), std::string("door"), 0.0f}, 28, 4);
  CallOnGlobals(b, 193, {20, 24}, 32);
  CallOnGlobals(b, 193, {20, 28}, 36);
  CallOnGlobals(b, 189, {20}, 40);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  EXPECT_EQ(h.Global(8), 1u);
  EXPECT_EQ(h.Global(12), 1u);
  EXPECT_EQ(h.Global(16), 0u) << "a group met again while it is evaluated counts as unset";
  EXPECT_EQ(h.Global(40), 0u);
  EXPECT_EQ(h.volumes().FindById(h.Global(28))->distance, kFar) << "the sphere after the unset member is not tested";
}

TEST(LevelScriptTriggersTest, RemovingAMemberMovesTheLastIntoItsPlace) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  CallNative(b, 192, {}, 0, 4);
  for (std::uint32_t at : {4u, 8u, 12u}) CallNative(b, 212, {}, at, 4);
  for (std::uint32_t at : {4u, 8u, 12u}) CallOnGlobals(b, 193, {0, at}, 16);
  CallOnGlobals(b, 194, {0, 4}, 20);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  const TriggerVolume* group = h.volumes().FindById(h.Global(0));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->members, (std::vector<std::uint32_t>{h.Global(12), h.Global(8)}));
  EXPECT_GE(group->memberCapacity, 3u);
  EXPECT_NE(group->memberBlock, 0u);
}

TEST(LevelScriptTriggersTest, SpheresTakeTheirRadiusFromTheCentreNode) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  CallNative(b, 195, {std::string("Mover"), std::string("door"), 0.0f}, 0, 4);
  CallNative(b, 195, {std::string("Mover"), std::string("Bare"), 0.0f}, 4, 4);
  CallNative(b, 196, {std::string("Mover"), std::string("door")}, 8, 4);
  CallNative(b, 195, {std::string("Mover"), std::string("door"), 1.5f}, 12, 4);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.AddObject("Mover", 0, nullptr, {12, 0, 0});
  h.Tick();
  game::LevelScriptTriggers& v = h.volumes();
  EXPECT_EQ(v.FindById(h.Global(0))->radius, 5.0f);
  EXPECT_EQ(v.FindById(h.Global(4))->radius, 0.0f) << "a node without a size record gives no radius";
  EXPECT_EQ(v.FindById(h.Global(8))->radius, 5.0f);
  EXPECT_EQ(v.FindById(h.Global(12))->radius, 1.5f);
  EXPECT_TRUE(v.Test(h.Global(0)));
  // The centre is lowered by the bound centre of the level's Player (the one "Start" spawned).
  ASSERT_NE(h.level().Player, nullptr);
  const float lowered = h.level().Player->characterDef->boundCenter;
  EXPECT_FLOAT_EQ(v.FindById(h.Global(0))->distance, std::sqrt(4.0f + lowered * lowered));
  EXPECT_FALSE(v.Test(h.Global(4)));
  EXPECT_FALSE(v.Test(h.Global(12)));
}

TEST(LevelScriptTriggersTest, BoxesKeepTheirLastStateWhileUnbound) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  CallNative(b, 198, {std::string("Mover"), std::string("NoBox")}, 0, 4);
  CallNative(b, 198, {std::string("Mover"), std::string("BoxDoor")}, 4, 4);
  CallOnGlobals(b, 197, {4}, 8);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::GameObject* mover = h.AddObject("Mover", 0, nullptr, {1, 2, 11});
  h.Tick();
  game::LevelScriptTriggers& v = h.volumes();
  const std::uint32_t unbound = h.Global(0), box = h.Global(4);
  std::uint32_t one = 1;
  std::memcpy(FromVmAddr(unbound + 4), &one, 4);
  EXPECT_FALSE(v.Test(unbound));
  EXPECT_EQ(h.Word(unbound + 4), 1u) << "no update: the record keeps its state";
  EXPECT_EQ(v.FindById(box)->halfExtents, (ni::NiPoint3{2, 3, 2}));
  EXPECT_TRUE(v.Test(box));
  mover->Node->local.translation = {0, 0, 13};
  mover->Node->UpdateDownward(0.0f, true);
  EXPECT_FALSE(v.Test(box));
  EXPECT_EQ(h.Word(box + 4), 0u);
  EXPECT_EQ(h.GlobalFloat(8), kFar) << "a box has no distance";
}

TEST(LevelScriptTriggersTest, HealthVolumesReadAndWriteTheirHealthAsInts) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  CallNative(b, 214, {std::string("door"), 2.9f}, 0, 4);
  CallNative(b, 215, {std::string("BoxDoor"), -2.9f, std::uint32_t{0x100}, std::uint32_t{1}}, 4, 4);
  CallOnGlobals(b, 216, {0}, 8);
  CallOnGlobals(b, 216, {4}, 12);
  b.Push(kG, 0);
  b.PushInt(static_cast<std::uint32_t>(-7));
  b.Native(0, 217);
  CallOnGlobals(b, 216, {0}, 16);
  CallOnGlobals(b, 189, {4}, 20);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  EXPECT_EQ(static_cast<std::int32_t>(h.Global(8)), 2);
  EXPECT_EQ(static_cast<std::int32_t>(h.Global(12)), -2);
  EXPECT_EQ(static_cast<std::int32_t>(h.Global(16)), -7);
  EXPECT_EQ(h.Global(20), 1u) << "health at or below 0";
  game::LevelScriptTriggers& v = h.volumes();
  TriggerVolume* sphere = v.FindById(h.Global(0));
  TriggerVolume* box = v.FindById(h.Global(4));
  EXPECT_EQ(sphere->health, -7.0f);
  EXPECT_EQ(sphere->radius, 5.0f);
  EXPECT_EQ(sphere->centre, (ni::NiPoint3{10, 0, 0}));
  EXPECT_EQ(box->halfExtents, (ni::NiPoint3{2, 3, 2}));
  EXPECT_FALSE(box->playerMayDamage) << "the low byte of 0x100";
  EXPECT_TRUE(box->othersMayDamage);
  // A sphere health volume has no half extents, so every stage load reads it again.
  sphere->radius = 1.0f;
  v.ResolveAll();
  EXPECT_EQ(sphere->radius, 5.0f);
}

TEST(LevelScriptTriggersTest, EdgeSwitchTakesOnlyEdgesWhollyInsideTheBox) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 198, {std::string("Mover"), std::string("BoxDoor")}, 0, 4);
  b.PushFloat(0.0f);
  b.Pop(kG, 4);
  b.PushFloat(1.0f);  // wait a tick, so the test can add the edges
  b.Wait();
  b.Push(kG, 0);
  b.PushInt(0);
  b.Native(0, 199);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  game::EdgeSet set;
  game::Edge inside, half;
  inside.P0 = {1, 0, 9};
  inside.P1 = {-1, 1, 11};
  half.P0 = {1, 0, 9};
  half.P1 = {5, 0, 9};
  inside.Valid = half.Valid = true;
  set.Edges = {inside, half};
  h.level().EdgeSets.push_back(set);
  h.Tick(70);
  EXPECT_FALSE(h.level().EdgeSets.back().Edges[0].Valid);
  EXPECT_TRUE(h.level().EdgeSets.back().Edges[1].Valid);
}

// The ladder switch (native 200) takes the ladders whose foot is inside the box: off here.
TEST(LevelScriptTriggersTest, LadderSwitchTakesTheLaddersStandingInsideTheBox) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 198, {std::string("Mover"), std::string("BoxDoor")}, 0, 4);
  b.PushFloat(1.0f);  // wait a tick, so the test can add the ladders
  b.Wait();
  b.Push(kG, 0);
  b.PushInt(0);
  b.Native(0, 200);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  game::Stage* stage = h.level().FindStage("StageA");
  ASSERT_NE(stage, nullptr);
  game::Ladder inside, outside;
  inside.Position = {1, 0, 9};
  outside.Position = {5, 0, 9};
  inside.Valid = outside.Valid = true;
  stage->Ladders = {inside, outside};
  h.Tick(70);
  EXPECT_FALSE(stage->Ladders[0].Valid);
  EXPECT_TRUE(stage->Ladders[1].Valid);
}

TEST(LevelScriptTriggersTest, AFullGameHeapRefusesNewVolumes) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  b.PushFloat(1.0f);
  b.Wait();
  CallNative(b, 212, {}, 0, 4);
  CallNative(b, 191, {}, 4, 4);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  std::vector<std::uint32_t> held;
  GameHeap& heap = MemoryManager::Heap();
  for (std::int32_t size = 1 << 20; size >= 16; size /= 2) {
    while (std::uint32_t block = heap.TryAllocAligned(size, 16)) held.push_back(block);
  }
  h.Tick(70);
  for (std::uint32_t block : held) heap.Free(block);
  EXPECT_EQ(h.Global(0), 0u);
  EXPECT_EQ(h.Global(4), 0u);
}

// A fighter whose melee sweeps record the volumes they reach.
class SweepingFighter : public game::Character {
 public:
  using Character::Character;
  void OnSweepHit(TriggerVolume* volume, const ni::NiPoint3& direction) override {
    (void)direction;
    reached.push_back(volume);
  }
  std::vector<TriggerVolume*> reached;
};

TEST(LevelScriptTriggersTest, MeleeSweepsReachTheHealthVolumesTheirSideMayDamage) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 214, {std::string("door"), 10.0f}, 0, 4);  // sphere of radius 5 at (10, 0, 0)
  // The box (0, 0, 10), half size (2, 3, 2): the player's attacks may not damage it.
  CallNative(b, 215, {std::string("BoxDoor"), 10.0f, std::uint32_t{0}, std::uint32_t{1}}, 4, 4);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  TriggerVolume* door = h.volumes().FindById(h.Global(0));
  TriggerVolume* box = h.volumes().FindById(h.Global(4));
  ASSERT_NE(door, nullptr);
  ASSERT_NE(box, nullptr);

  game::GenericNPCDef npcDef("grunt");
  game::PlayerDef playerDef("hero");
  auto tip = ni::NiNew<ni::NiNode>();
  struct Case {
    const char* name;
    game::CharacterDef* def;
    ni::NiPoint3 feet, tip;
    std::vector<TriggerVolume*> reached;
  };
  const Case cases[] = {
      // From 4 units in front of the box, stepping along to a fist inside it: one hit,
      // though several steps end inside.
      {"npc into the box", &npcDef, {0, 0, 4}, {0, 1, 9}, {box}},
      {"player into the box", &playerDef, {0, 0, 4}, {0, 1, 9}, {}},
      {"player into the sphere", &playerDef, {10, 0, -8}, {10, 1, -4}, {door}},
      {"npc short of the sphere", &npcDef, {10, 0, -12}, {10, 1, -8}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SweepingFighter fighter(&h.level(), c.def);
    fighter.SetTranslate(c.feet);
    fighter.boundCenter = 1.0f;
    tip->world.translation = c.tip;
    fighter.tipNodes = {tip.Get()};
    fighter.HitSweep("tip", 1.0f, 0, false);
    EXPECT_EQ(fighter.reached, c.reached);
    EXPECT_TRUE(fighter.hitList.empty()) << "a single sweep forgets what it hit";
  }
}

// The creation natives 207 to 211 and what their volumes test: a pickup the player holds
// (by name, any case), a button held (and locked for 20 ticks after each test), one thing
// facing another, a destructable that exploded, a level animation at the end of a sequence.
TEST(LevelScriptTriggersTest, PickupButtonSightDestructableAndAnimationVolumes) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  CallNative(b, 208, {std::string("KEY")}, 0, 4);
  CallNative(b, 208, {std::string("Lock")}, 4, 4);
  CallNative(b, 207, {std::uint32_t{0x105}}, 8, 4);  // the low byte counts: button 5
  CallNative(b, 209, {std::string("Looker"), std::string("Ahead")}, 12, 4);
  CallNative(b, 209, {std::string("Looker"), std::string("Beside")}, 16, 4);
  CallNative(b, 210, {std::string("crate2")}, 20, 4);
  CallNative(b, 211, {std::string("DoorA"), std::string("doora_OPEN")}, 24, 4);
  CallNative(b, 211, {std::uint32_t{0}, std::uint32_t{0}}, 28, 4);
  b.End();
  fixtures::TestLevelOptions options;
  options.breakables = true;
  LevelScriptHarness h(b, options);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.AddObject("Looker", 0, nullptr, {0, 0, 0});
  h.AddObject("Ahead", 0, nullptr, {10, 1, 0});
  h.AddObject("Beside", 0, nullptr, {1, 0, 10});
  game::Stage* stage = h.level().FindStage("StageA");
  ASSERT_NE(stage, nullptr);
  stage->SpawnNamedInstance("crate2", true);
  h.Tick();
  game::LevelScriptTriggers& v = h.volumes();
  game::Player* player = h.level().Player;
  ASSERT_NE(player, nullptr);

  // The records: tag, kind, and the button for a button volume.
  struct Record {
    std::uint32_t at, tag, kind;
  };
  for (Record r : {Record{0, 0x2A2468, 3}, {8, 0x2A24E0, 4}, {12, 0x2A24F0, 5}, {20, 0x2A2500, 6}, {24, 0x2A2490, 7}}) {
    const std::uint32_t id = h.Global(r.at);
    ASSERT_NE(id, 0u) << r.at;
    EXPECT_EQ(h.Word(id), r.tag) << r.at;
    EXPECT_EQ(h.Word(id + 8), r.kind) << r.at;
  }
  EXPECT_EQ(h.Word(h.Global(8) + 12), 0x105u);

  // Pickup: held once the player owns an object of that name.
  EXPECT_FALSE(v.Test(h.Global(0)));
  h.AddObject("key", 0, player->GetInventory(), {});
  EXPECT_TRUE(v.Test(h.Global(0)));
  EXPECT_EQ(h.Word(h.Global(0) + 4), 1u);
  EXPECT_FALSE(v.Test(h.Global(4)));

  // Button: through the player's control map; a lock left by the last test is lifted first.
  input::Pad pad(nullptr, 0);
  for (auto& button : pad.buttons) button = {0.5f, 0.0f, 0.0f, 0, 0};
  input::Pad* own = std::exchange(player->pad, &pad);
  const std::uint32_t mapped = player->controlMap.current[5];
  EXPECT_FALSE(v.Test(h.Global(8)));
  EXPECT_EQ(pad.buttons[mapped].lockCount, 20);
  pad.buttons[mapped].value = 1.0f;
  EXPECT_TRUE(v.Test(h.Global(8))) << "the lock of the last test does not hide the button";
  EXPECT_EQ(pad.buttons[mapped].lockCount, 20);
  EXPECT_FALSE(pad.IsHeld(mapped)) << "locked for the rest of the game";
  player->pad = nullptr;
  EXPECT_FALSE(v.Test(h.Global(8)));
  player->pad = own;

  // At sight: the looker's first axis within about 66 degrees of the target.
  EXPECT_TRUE(v.Test(h.Global(12)));
  EXPECT_FALSE(v.Test(h.Global(16)));

  // Destructable: set once it exploded.
  EXPECT_FALSE(v.Test(h.Global(20)));
  TriggerVolume* crate = v.FindById(h.Global(20));
  ASSERT_NE(crate->entry, nullptr);
  ASSERT_EQ(crate->entry->kind, 6);
  static_cast<game::Destructable*>(static_cast<game::GameObject*>(crate->entry->bound))->exploded = true;
  EXPECT_TRUE(v.Test(h.Global(20)));

  // Animation: the named sequence playing, at its length.
  game::LevelAnimation* door = h.level().Animations->Find("DoorA");
  ASSERT_NE(door, nullptr);
  EXPECT_FALSE(v.Test(h.Global(24)));
  door->Play("DoorA_open", false, false);
  const game::LevelAnimation::SequenceEntry* open = door->FindSequence("DoorA_open");
  ASSERT_NE(open, nullptr);
  ASSERT_GT(open->Length, 0.0f);
  door->Time = open->Length * 0.5f;  // the door half open, as its ticks leave it
  EXPECT_FALSE(v.Test(h.Global(24)));
  door->Time = open->Length;
  EXPECT_TRUE(v.Test(h.Global(24)));
  std::uint32_t one = 1;
  std::memcpy(FromVmAddr(h.Global(28) + 4), &one, 4);
  EXPECT_FALSE(v.Test(h.Global(28)));
  EXPECT_EQ(h.Word(h.Global(28) + 4), 1u) << "without names: no update";
}

TEST(TriggerVolumeTest, ShapesContainPointsAndStopRays) {
  TriggerVolume sphere;
  sphere.radius = 2.0f;
  sphere.centre = {0, 0, 10};
  TriggerVolume box;
  box.centre = {0, 0, 0};
  box.halfExtents = {1, 1, 1};
  EXPECT_TRUE(sphere.Contains({0, 0, 11.9f}, 0.0f));
  EXPECT_FALSE(sphere.Contains({0, 0, 12.5f}, 0.0f));
  EXPECT_TRUE(sphere.Contains({0, 0, 12.5f}, 0.6f));
  EXPECT_TRUE(box.Contains({0.9f, -0.9f, 0.5f}, 0.0f));
  EXPECT_FALSE(box.Contains({1.2f, 0, 0}, 0.0f));
  EXPECT_FALSE(TriggerVolume{}.Contains({}, 1.0f)) << "no size yet";

  struct Ray {
    const TriggerVolume* volume;
    ni::NiPoint3 origin, direction;
    float length;
    bool hit;
    float after;
  };
  const float side = std::sqrt(101.0f);
  const Ray rays[] = {
      {&sphere, {0, 0, 0}, {0, 0, 1}, 100, true, 8},        // ahead
      {&sphere, {0, 0, 0}, {0, 0, 1}, 5, false, 5},         // beyond the length
      {&sphere, {0, 0, 0}, {0, 0, -1}, 100, false, 100},    // behind
      {&sphere, {0, 0, 9}, {0, 0, 1}, 100, true, 0},        // from inside
      {&sphere, {2, 0, 0}, {0, 0, 1}, 100, false, 100},     // grazing at the radius
      {&box, {0, 10, 0}, {0, -1, 0}, 20, true, side},       // from above: a side face, not the top
      {&box, {0, 10, 5}, {1, 0, 0}, 20, false, 20},         // parallel to faces, away from the box
      {&box, {-10, 0.5f, 0.5f}, {1, 0, 0}, 20, true, 9},    // into the x minimum face
  };
  for (const Ray& r : rays) {
    float length = r.length;
    EXPECT_EQ(r.volume->IntersectRay(r.origin, r.direction, length), r.hit)
        << r.origin.x << "," << r.origin.y << "," << r.origin.z;
    EXPECT_NEAR(length, r.after, 1e-4f);
  }
}

}  // namespace
}  // namespace zov::script::test

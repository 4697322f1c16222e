// The player held by an NPC: who may grab, how the player hangs and plays, and the release.
#include <gtest/gtest.h>

#include "characters/CharacterAnimation.h"
#include "tests/characters/PlayerCombatKit.h"
#include "world/DefScene.h"

namespace zov::game {
namespace {

using test::Anim;
using test::CombatRig;
using test::Seq;

std::vector<fixtures::CharacterArchiveBuilder::Sequence> HeldPoses() {
  return {Seq(Anim(0)), Seq(Anim(239)), Seq(Anim(263)), Seq(Anim(264))};
}

// A plant 5 units along x biting (its animation 0) with the damage given.
test::Target* BitingPlant(CombatRig& rig, float damage) {
  test::Target* plant = rig.AddTarget({5.0f, 0.0f, 0.0f});
  CharacterAnimation* bite = rig.npcDef.FindAnimationByIndex(0);
  if (bite == nullptr) return nullptr;
  bite->hasDamage = true;
  bite->damage = damage;
  plant->PlayAnimation(plant->animationTable[0], false, true, true, 0.0f);
  return plant;
}

TEST(PlayerGrabTest, NoGrabFromALadderAndNoneByAStranger) {
  CombatRig rig("vek", HeldPoses());
  Player& p = *rig.player;
  test::Gun* gun = rig.AddGun();
  p.EquipWeapon(gun);
  ASSERT_EQ(p.currentWeapon, gun);
  ni::NiPointer<ni::NiNode> hand = ni::NiNew<ni::NiNode>();

  test::Target* plant = rig.AddTarget({3.0f, 0.0f, 0.0f});
  p.onLadder = 1;
  p.AttachToGrabber(plant, hand.Get());
  EXPECT_EQ(p.currentWeapon, gun) << "a ladder keeps everything";
  EXPECT_EQ(p.GetGrabber(), nullptr);
  EXPECT_TRUE(p.controllable);
  p.onLadder = 0;

  LevelData elsewhere;
  test::Target stranger(&elsewhere, &rig.npcDef);
  p.AttachToGrabber(&stranger, hand.Get());
  EXPECT_EQ(p.currentWeapon, nullptr) << "the weapon goes even so";
  EXPECT_EQ(p.grabStowedWeapon, gun);
  EXPECT_EQ(p.GetGrabber(), nullptr);
}

TEST(PlayerGrabTest, ADeletedGrabberLetsGoByForceFacingX) {
  CombatRig rig("yssel", HeldPoses(), "");
  Player& p = *rig.player;
  ni::NiPointer<ni::NiNode> hand = ni::NiNew<ni::NiNode>();
  rig.level.SceneRoot->AttachChild(hand.Get());
  test::Target* plant = rig.AddTarget({0.0f, 0.0f, -3.0f});
  p.AttachToGrabber(plant, hand.Get());
  ASSERT_EQ(p.GetGrabber(), plant);
  EXPECT_FALSE(p.controllable);
  EXPECT_EQ(p.Node->GetParent(), hand.Get());
  EXPECT_NEAR(p.rotation.GetColumn(0).z, -1.0f, 1e-6f) << "she faces the plant";
  // The first held poses (263, 264) lie beyond the animation table: nothing plays, the
  // hold goes on.
  bool mayChoose = true;
  p.HoldGrab(mayChoose);
  EXPECT_FALSE(mayChoose);
  EXPECT_EQ(p.grabHeld, 0);

  rig.targets.clear();  // the plant is deleted while it holds her
  EXPECT_EQ(p.GetGrabber(), nullptr) << "the link reads as gone";
  auto replacement = std::make_unique<test::Target>(&rig.level, &rig.npcDef);  // may reuse the address
  mayChoose = true;
  p.HoldGrab(mayChoose);
  EXPECT_EQ(p.GetGrabber(), nullptr);
  EXPECT_TRUE(p.controllable);
  EXPECT_EQ(p.Node->GetParent(), rig.level.GetAttachNode(&p));
  EXPECT_EQ(p.rotation.GetColumn(0), (ni::NiPoint3{1.0f, 0.0f, 0.0f}));
}

TEST(PlayerGrabTest, GrabberKindsPlacesAndHeldAnimations) {
  struct Case {
    const char* grabberName;
    const char* player;
    bool turdman;
  };
  for (const Case& c : {Case{"TURDMAN", "yssel", true}, Case{"grunt", "vek", false}}) {
    CombatRig rig(c.player, HeldPoses());
    GenericNPCDef grabberDef(c.grabberName);
    test::Deliver(grabberDef, test::CharacterArchiveBuilder().Add(Seq(Anim(0))).Build());
    test::Target grabber(&rig.level, &grabberDef);
    grabber.Init();
    grabber.health = 100.0f;
    grabber.clock = 7.0f;
    grabber.SetTranslate({4.0f, 0.0f, 0.0f});
    ni::NiPointer<ni::NiNode> hand = ni::NiNew<ni::NiNode>();
    Player& p = *rig.player;
    p.clock = 9.0f;
    p.AttachToGrabber(&grabber, hand.Get());
    EXPECT_EQ(p.grabByTurdman, c.turdman ? 1 : 0) << c.grabberName;
    EXPECT_EQ(p.grabHeld, c.turdman ? 0 : 1) << c.grabberName;
    const ni::NiPoint3 expected = c.turdman ? ni::NiPoint3{0.854437f, -5.5051f, -0.00386f} : ni::NiPoint3{};
    EXPECT_EQ(p.Node->local.translation, expected) << c.grabberName;
    bool mayChoose = true;
    p.HoldGrab(mayChoose);
    EXPECT_EQ(p.grabByTurdman + p.grabHeld, 0) << c.grabberName;
    p.grabSync = 1;
    p.HoldGrab(mayChoose);
    EXPECT_TRUE(p.IsAnimationPlaying(239));
    EXPECT_EQ(p.grabSync, 0);
    EXPECT_EQ(p.currentSequence->timeOffset, -7.0f) << "in step with the grabber";
    EXPECT_EQ(p.currentSequence->GetReferenceController()->phase, 0.0f) << "the whole sequence, no bone apart";
    p.ReleaseGrab(false);
    EXPECT_EQ(p.GetGrabber(), nullptr);
    // Released facing the grabber's forward axis, +x.
    EXPECT_EQ(p.rotation.GetColumn(0), (ni::NiPoint3{1.0f, 0.0f, 0.0f}));
  }
}

// Held and switched (the plant's key), the Player plays its held loop in step with the
// grabber's clock: every bone at the same time of the loop, the reference bone (the root, 4
// along z over the loop's 2 s) as the hand (1 up). The grabber's clock stands 0.4 s behind the
// Player's.
TEST(PlayerGrabTest, TheHeldLoopRunsInStepWithTheGrabberOnEveryBone) {
  fixtures::CharacterArchiveBuilder::Sequence held = Seq(Anim(239), 2.0f);
  held.rootKeys = {{0.0f, 0.0f, 3.0f, 0.0f}, {2.0f, 0.0f, 3.0f, 4.0f}};  // the builder's rest, then 4 along z
  CombatRig rig("vek", {Seq(Anim(0)), held});
  Player& p = *rig.player;
  ni::NiAVObject* root = FindObjectByName(p.model.Get(), test::kVekBone);
  ni::NiAVObject* hand = FindObjectByName(p.model.Get(), "R_HAND");
  ASSERT_NE(root, nullptr);
  ASSERT_NE(hand, nullptr);
  for (int tick = 0; tick < 30; ++tick) rig.CharacterTick();
  test::Target* grabber = rig.AddTarget({3.0f, 0.0f, 0.0f});
  const float grabberClock = p.clock - 0.4f;
  grabber->clock = grabberClock;  // its own clock, which the rig does not tick
  ni::NiPointer<ni::NiNode> jaw = ni::NiNew<ni::NiNode>();
  p.AttachToGrabber(grabber, jaw.Get());
  ASSERT_EQ(p.GetGrabber(), grabber);
  p.grabSync = 1;  // the grabber's switch key
  for (int tick = 0; tick < 15; ++tick) rig.CharacterTick();
  ASSERT_TRUE(p.IsAnimationPlaying(239));
  EXPECT_NEAR(hand->local.translation.y, 0.5f * (p.clock - grabberClock), 1e-3f) << "at the grabber's clock";
  EXPECT_NEAR(root->local.translation.z, 4.0f * hand->local.translation.y, 1e-3f) << "the reference bone in step";
}

TEST(PlayerGrabTest, KrossoHangsUprightUnderASingularNodeAndTakesTheGrabbersBlowOnRelease) {
  CombatRig rig("krosso", HeldPoses(), "");
  Player& p = *rig.player;
  test::Target* plant = BitingPlant(rig, 15.0f);
  ASSERT_NE(plant, nullptr);
  ni::NiPointer<ni::NiNode> jaw = ni::NiNew<ni::NiNode>();
  jaw->local.rotation = ni::NiMatrix3();
  jaw->local.rotation.m[1][1] = 0.0f;  // flattened: no inverse
  p.AttachToGrabber(plant, jaw.Get());
  EXPECT_EQ(p.Node->local.rotation, ni::NiMatrix3()) << "upright, not scaled to nothing";
  EXPECT_EQ(p.Node->local.translation, (ni::NiPoint3{-3.3f, 0.0f, 0.0f}));
  p.ReleaseGrab(false);
  EXPECT_EQ(p.grabReleaseTurn, 1);
  EXPECT_EQ(p.health, 85.0f);
}

TEST(PlayerGrabTest, VekGetsHisWeaponBackOthersTakeNoBlow) {
  CombatRig rig("vek", HeldPoses());
  Player& p = *rig.player;
  test::Target* plant = BitingPlant(rig, 15.0f);
  ASSERT_NE(plant, nullptr);
  test::Gun* gun = rig.AddGun();
  p.EquipWeapon(gun);
  ni::NiPointer<ni::NiNode> hand = ni::NiNew<ni::NiNode>();
  p.AttachToGrabber(plant, hand.Get());
  EXPECT_EQ(p.currentWeapon, nullptr);
  p.ReleaseGrab(false);
  EXPECT_EQ(p.currentWeapon, gun);
  EXPECT_EQ(p.grabStowedWeapon, nullptr);
  EXPECT_EQ(p.health, 100.0f);
}

// The movement step gives a stowed weapon back once nothing holds the player (a ladder left,
// an interaction ended); while held it waits for the release.
TEST(PlayerGrabTest, VekHeldKeepsHisWeaponStowedThroughTicksAndHasItBackOnRelease) {
  CombatRig rig("vek", HeldPoses());
  Player& p = *rig.player;
  test::Gun* gun = rig.AddGun();
  p.EquipWeapon(gun);
  ni::NiPointer<ni::NiNode> hand = ni::NiNew<ni::NiNode>();
  rig.level.SceneRoot->AttachChild(hand.Get());
  test::Target* plant = rig.AddTarget({3.0f, 0.0f, 0.0f});
  p.AttachToGrabber(plant, hand.Get());
  ASSERT_EQ(p.GetGrabber(), plant);
  for (int tick = 0; tick < 30; ++tick) {
    rig.Tick();
    ASSERT_EQ(p.currentWeapon, nullptr) << "tick " << tick;
    ASSERT_EQ(p.grabStowedWeapon, gun) << "tick " << tick;
  }
  p.ReleaseGrab(false);
  EXPECT_EQ(p.currentWeapon, gun);
  EXPECT_EQ(p.grabStowedWeapon, nullptr);
  rig.Ticks(5);
  EXPECT_EQ(p.currentWeapon, gun);
}

// A respawn (and a quick load) while held lets go as the grabber would: control back, the node
// out of the hand at the new place, the stowed weapon dropped with the rest; the grabber's own
// release afterwards finds nothing to undo.
TEST(PlayerGrabTest, ARespawnWhileHeldLetsGo) {
  CombatRig rig("vek", HeldPoses());
  Player& p = *rig.player;
  test::Gun* gun = rig.AddGun();
  p.EquipWeapon(gun);
  ni::NiPointer<ni::NiNode> hand = ni::NiNew<ni::NiNode>();
  rig.level.SceneRoot->AttachChild(hand.Get());
  test::Target* plant = rig.AddTarget({3.0f, 0.0f, 0.0f});
  p.AttachToGrabber(plant, hand.Get());
  ASSERT_EQ(p.GetGrabber(), plant);
  ASSERT_EQ(p.grabStowedWeapon, gun);
  p.health = 10.0f;

  p.RespawnAt({10.0f, 2.0f, -4.0f}, ni::NiMatrix3());
  EXPECT_EQ(p.GetGrabber(), nullptr);
  EXPECT_TRUE(p.controllable);
  EXPECT_EQ(p.Node->GetParent(), rig.level.GetAttachNode(&p));
  EXPECT_NEAR(p.Node->local.translation.x, 10.0f, 1e-5f);
  EXPECT_NEAR(p.Node->local.translation.y, 2.0f, 1e-5f);
  EXPECT_NEAR(p.Node->local.translation.z, -4.0f, 1e-5f);
  EXPECT_EQ(p.currentWeapon, nullptr);
  EXPECT_EQ(p.grabStowedWeapon, nullptr);
  EXPECT_EQ(p.health, p.maxHealth);
  EXPECT_EQ(p.lastGroundHeight, 2.0f);
  EXPECT_EQ(p.grabHeld, 0);

  p.ReleaseGrab(false);  // the grabber lets go late
  EXPECT_EQ(p.currentWeapon, nullptr);
  EXPECT_EQ(p.Node->GetParent(), rig.level.GetAttachNode(&p));
}

// Krosso respawned while held comes back whole: the reload is no release by the grabber, so
// its blow does not reach him, not even one that would kill him and count a death.
TEST(PlayerGrabTest, KrossoRespawnedWhileHeldComesBackWhole) {
  CombatRig rig("krosso", HeldPoses(), "");
  Player& p = *rig.player;
  test::Target* plant = BitingPlant(rig, 100.0f);
  ASSERT_NE(plant, nullptr);
  ni::NiPointer<ni::NiNode> jaw = ni::NiNew<ni::NiNode>();
  rig.level.SceneRoot->AttachChild(jaw.Get());
  p.AttachToGrabber(plant, jaw.Get());
  ASSERT_EQ(p.GetGrabber(), plant);
  p.health = 40.0f;  // what the fight before the reload left him
  p.RespawnAt({10.0f, 2.0f, -4.0f}, ni::NiMatrix3());
  EXPECT_EQ(p.GetGrabber(), nullptr);
  EXPECT_EQ(p.health, p.maxHealth);
  EXPECT_EQ(p.deaths, 0);
}

}  // namespace
}  // namespace zov::game

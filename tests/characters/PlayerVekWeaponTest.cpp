// Vek's weapons: the ammo an attack needs, pick-ups and the shot's spread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "effects/Weapon.h"
#include "tests/characters/PlayerCombatKit.h"
#include "tests/fixtures/PhysicsScene.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "tests/world/PhysicsTestScene.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/WeaponDef.h"

namespace zov::game {
namespace {

using test::Anim;
using test::CombatRig;
using test::Seq;

// Vek with a model holding each kind's attack animations, and weapons of every kind.
struct VekRig {
  // `indices`: further animations of the table on the model.
  explicit VekRig(bool pistolTakeout = true, std::initializer_list<unsigned> indices = {})
      : rig("vek", Sequences(pistolTakeout, indices)) {
    // The level keeps plain pointers to members of this struct, so the library and the sound must
    // outlive the rig.
    rig.level.Defs = &library;
    rig.level.Sound = &sound;
    // Each kind gets its own empty click, 900 plus the kind, so a test can tell from the sound log
    // which weapon clicked: a dry shotgun, kind 2, leaves "play at 902". The animation names are
    // shared by all kinds and must match the sequences built below.
    for (int kind = 0; kind <= 4; ++kind) {
      defs[kind] = std::make_unique<WeaponDef>("Gun" + std::to_string(kind));
      WeaponDef& def = *defs[kind];
      def.WeaponKind = kind;
      def.Attack1Animation = "gun_attack1";
      def.Attack2Animation = "gun_attack2";
      def.TakeoutAnimation = "gun_takeout";
      def.PutawayAnimation = "gun_putaway";
      def.EmptySound = 900 + static_cast<std::uint32_t>(kind);
    }
  }
  // The destructor's body runs before any member is destroyed, so the level has let go of the
  // sound by the time the rig is torn down.
  ~VekRig() {
    rig.level.Sound = nullptr;
  }
  // Static because the constructor calls it in its initializer list, to supply the sequences the
  // rig is built from. The pairs in braces are text keys: the take-out carries its morph key
  // early, at 0.05 s of 0.25, and the put-away late, at 0.2 s of 0.25.
  static std::vector<fixtures::CharacterArchiveBuilder::Sequence> Sequences(bool pistolTakeout,
                                                                           std::initializer_list<unsigned> indices) {
    std::vector<fixtures::CharacterArchiveBuilder::Sequence> list{Seq(Anim(0)), Seq("gun_attack1", 0.5f),
                                                        Seq("gun_attack2", 0.5f), Seq("gun_takeout", 0.25f, {{0.05f, "morph:takeout"}}),
                                                        Seq("gun_putaway", 0.25f, {{0.2f, "morph:putaway"}}),
                                                        Seq("shotgun_idle", 2.0f)};
    if (pistolTakeout) list.push_back(Seq("pistol_takeout", 0.25f));
    for (unsigned index : indices) list.push_back(Seq(Anim(index), 0.5f));
    return list;
  }
  // Puts a new weapon of the given kind into Vek's inventory without equipping it. Since it wipes
  // any pending exchange, call it before the step under test: a call made after CycleWeapon or
  // OnItemPickedUp would erase the very flags the test wants to read.
  Weapon* Give(int kind) {
    auto* w = new Weapon(&rig.level, defs[kind].get());
    w->kind = kind;
    w->SetOwner(&rig.player->inventory);
    // Picked up, the weapon asks for its take-out: these tests start with the exchange done.
    Player& p = *rig.player;
    p.pendingWeapon = nullptr;
    p.weaponPutAwayPending = p.weaponTakeOutPending = 0;
    return w;
  }

  // The order of these members matters. They are destroyed in reverse, so the rig, declared last,
  // goes first, while the library, sound and defs that its level and weapons point to still exist.
  DefLibrary library;
  fixtures::RecordingGameSound sound;
  std::unique_ptr<WeaponDef> defs[5];
  CombatRig rig;
};

TEST(PlayerVekWeaponTest, AnAttackNeedsItsAmmoOrClicksEmpty) {
  struct Case {
    int kind;
    int ammo;
    bool starts;
  };
  // The pairs sit on either side of each limit: the shotgun starts with 5 rounds and refuses with
  // 4, the pistol starts with 1 and refuses with 0. The hammer needs nothing.
  for (const Case& c : {Case{2, 5, true}, Case{2, 4, false}, Case{1, 1, true}, Case{1, 0, false}, Case{0, 0, true},
                        Case{4, 1, true}, Case{3, 0, false}}) {
    VekRig vek;
    Player& p = *vek.rig.player;
    p.EquipWeapon(vek.Give(c.kind));
    ASSERT_EQ(p.WeaponKind(), c.kind);
    // A gun's ammo slot is its kind minus one, so the shotgun, kind 2, uses ammo[1]. The hammer,
    // kind 0, has no slot, and without this check the index would be -1.
    if (c.kind >= 1) p.ammo[c.kind - 1] = c.ammo;
    // Cleared after equipping, so that the count below covers the attack alone.
    vek.sound.log.clear();
    EXPECT_EQ(p.StartWeaponAttack(1), c.starts) << c.kind << " " << c.ammo;
    EXPECT_EQ(p.attackRequest0, c.starts);
    const std::string click = "play at " + std::to_string(900 + c.kind);
    EXPECT_EQ(std::count(vek.sound.log.begin(), vek.sound.log.end(), click), c.starts ? 0 : 1);
    // A request is raised for every kind that starts, but this count goes up at once for the
    // hammer only. Guns leave it at zero here even when their attack is accepted.
    EXPECT_EQ(p.attackCount0, c.kind == 0 ? 1u : 0u);
  }
}

TEST(PlayerVekWeaponTest, PickUpsFillTheirSlotAndRequestTheTakeOut) {
  VekRig vek;
  Player& p = *vek.rig.player;
  // The pistol's slot starts 30 short of 500, so the pick-up has to stop at that cap. The
  // shotgun's slot holds 999, the value that stands for unlimited, which must be neither raised
  // nor cut down to the cap.
  p.ammo[0] = 470;
  p.ammo[1] = 999;
  Weapon* pistol = vek.Give(1);
  p.OnItemPickedUp(pistol);
  EXPECT_EQ(p.ammo[0], 500);
  EXPECT_EQ(p.pendingWeapon, pistol);
  EXPECT_EQ(p.weaponTakeOutPending, 1);
  EXPECT_EQ(p.weaponPutAwayPending, 0) << "nothing held: only the take-out";
  // With the pistol now in hand, the next pick-up has something to put away first. Give clears the
  // earlier flags before OnItemPickedUp runs, so what is read below comes from this second
  // pick-up.
  p.EquipWeapon(pistol);
  p.OnItemPickedUp(vek.Give(2));
  EXPECT_EQ(p.ammo[1], 999) << "unlimited stays";
  EXPECT_EQ(p.weaponPutAwayPending, 1);
}

TEST(PlayerVekWeaponTest, NoSpreadWithoutHeldFire) {
  for (const ni::NiPoint3& d : {ni::NiPoint3{1.0f, 0.0f, 0.0f}, ni::NiPoint3{0.6f, 0.0f, 0.8f},
                                ni::NiPoint3{0.0f, 0.6f, 0.8f}}) {
    const ni::NiMatrix3 frame = Player::SpreadShotFrame(d, 0.0f);
    EXPECT_NEAR(frame.GetColumn(0).x, d.x, 1e-6f);
    EXPECT_NEAR(frame.GetColumn(0).y, d.y, 1e-6f);
    EXPECT_NEAR(frame.GetColumn(0).z, d.z, 1e-6f);
  }
  // The spread varies from call to call and a single shot may land close to the aim, so the test
  // takes the widest of 200. Only that maximum can be held to a lower bound; the upper bound holds
  // for every sample.
  float widest = 0.0f;
  for (int i = 0; i < 200; ++i) {
    const ni::NiMatrix3 frame = Player::SpreadShotFrame({1.0f, 0.0f, 0.0f}, 3.0f);
    // The aim is the x axis, so the x of column 0 is the cosine of the shot's deviation. Rounding
    // can carry it just past 1, where acos gives NaN, and std::max would then drop the sample
    // without a sign; hence the clamp.
    widest = std::max(widest, static_cast<float>(std::acos(std::clamp(frame.GetColumn(0).x, -1.0f, 1.0f))));
  }
  EXPECT_GT(widest, 0.05f);
  EXPECT_LT(widest, 0.18f);
}

// The frame a shot is fired with turns the shot's node and all it carries: a rotation
// (unit, square columns, determinant +1) along every aim and any spread, never a mirror.
TEST(PlayerVekWeaponTest, TheShotsFrameIsARotation) {
  // All aims are unit vectors, for instance 0.36² + 0.48² + 0.8² = 1, and none points straight up
  // or down. Along the y axis the second column, being square to the aim, would have no y part,
  // and the check on the frame's up could not hold.
  for (const ni::NiPoint3& d : {ni::NiPoint3{1.0f, 0.0f, 0.0f}, ni::NiPoint3{0.0f, 0.0f, -1.0f},
                                ni::NiPoint3{-0.6f, 0.0f, 0.8f}, ni::NiPoint3{0.0f, 0.6f, 0.8f},
                                ni::NiPoint3{0.36f, -0.48f, 0.8f}}) {
    for (float held : {0.0f, 3.0f}) {
      SCOPED_TRACE(testing::Message() << "aim " << d.x << " " << d.y << " " << d.z << ", held " << held);
      const ni::NiMatrix3 frame = Player::SpreadShotFrame(d, held);
      const ni::NiPoint3 c0 = frame.GetColumn(0), c1 = frame.GetColumn(1), c2 = frame.GetColumn(2);
      // The triple product gives the handedness: +1 for a rotation, -1 for a mirror. The length
      // and right-angle checks that follow would pass for a mirror too, so this one is needed
      // beside them.
      EXPECT_NEAR(c0.Dot(c1.Cross(c2)), 1.0f, 1e-5f) << "the determinant";
      for (const ni::NiPoint3& c : {c0, c1, c2}) EXPECT_NEAR(c.Dot(c), 1.0f, 1e-5f);
      EXPECT_NEAR(c0.Dot(c1), 0.0f, 1e-5f);
      EXPECT_NEAR(c0.Dot(c2), 0.0f, 1e-5f);
      EXPECT_NEAR(c1.Dot(c2), 0.0f, 1e-5f);
      EXPECT_GT(c1.y, 0.0f) << "the frame's up is up";
    }
  }
}

TEST(PlayerVekWeaponTest, TheControlsSwapAnEmptyGunWithOneClick) {
  struct Case {
    int kind;
    int ammo;
    bool swaps;
  };
  for (const Case& c : {Case{1, 0, true}, Case{2, 0, true}, Case{4, 0, true}, Case{1, 3, false}, Case{3, 0, false},
                        Case{0, 0, false}}) {
    SCOPED_TRACE(std::to_string(c.kind) + " with " + std::to_string(c.ammo));
    VekRig vek;
    Player& p = *vek.rig.player;
    // The hammer is the weapon an empty gun is swapped for, so it has to be in the inventory
    // before the update. When the hammer itself is the weapon held, no second one is given and
    // nothing may become pending.
    Weapon* hammer = c.kind != 0 ? vek.Give(0) : nullptr;
    p.EquipWeapon(vek.Give(c.kind));
    if (c.kind >= 1) p.ammo[c.kind - 1] = c.ammo;
    vek.sound.log.clear();
    ni::NiPoint3 move;
    ni::NiMatrix3 facing = p.rotation;
    // No control is pressed: the empty gun alone causes the swap and its click. The railgun, kind
    // 3, is the exception among the guns and stays in hand at zero ammo.
    p.UpdatePadControls(move, facing);
    EXPECT_EQ(p.pendingWeapon, c.swaps ? hammer : nullptr);
    const std::string click = "play at " + std::to_string(900 + c.kind);
    EXPECT_EQ(std::count(vek.sound.log.begin(), vek.sound.log.end(), click), c.swaps ? 1 : 0);
  }
}

TEST(PlayerVekWeaponTest, CyclingWaitsUntilVekIsFree) {
  // Each case sets one state that must refuse the cycle; the last sets none.
  struct Case {
    const char* what;
    // A pointer to the Player member that the case sets to 1, or null when the case sets no flag.
    // This lets one loop drive unrelated states.
    std::uint8_t Player::*flag;
    bool stowed;
  };
  const Case cases[] = {
      {"put-away pending", &Player::weaponPutAwayPending, false}, {"take-out pending", &Player::weaponTakeOutPending, false},
      {"on a ladder", &Player::onLadder, false},                  {"leaving a ladder's top", &Player::ladderTopExit, false},
      {"climbing on from the top", &Player::ladderFromTop, false}, {"hanging", &Player::ledgeHang, false},
      {"climbing a ledge", &Player::ledgeClimbUp, false},          {"catching a ledge", &Player::ledgeCatch, false},
      {"interacting", &Player::interacting, false},               {"weapon stowed", nullptr, true},
      {"free", nullptr, false},
  };
  for (const Case& c : cases) {
    VekRig vek;
    Player& p = *vek.rig.player;
    Weapon* pistol = vek.Give(1);
    Weapon* shotgun = vek.Give(2);
    p.EquipWeapon(pistol);
    if (c.flag != nullptr) p.*c.flag = 1;
    if (c.stowed) p.grabStowedWeapon = shotgun;
    const bool busy = c.flag != nullptr || c.stowed;
    p.CycleWeapon(1);
    EXPECT_EQ(p.pendingWeapon, busy ? nullptr : shotgun) << c.what;
    // In a refused cycle both exchange flags must stay as they were, so a flag reads 1 only if the
    // case set it itself. In the free case the pistol is in hand, and both the put-away and the
    // take-out are requested.
    EXPECT_EQ(p.weaponTakeOutPending, busy ? (c.flag == &Player::weaponTakeOutPending ? 1 : 0) : 1) << c.what;
    EXPECT_EQ(p.weaponPutAwayPending, busy ? (c.flag == &Player::weaponPutAwayPending ? 1 : 0) : 1) << c.what;
    p.grabStowedWeapon = nullptr;
  }
}

TEST(PlayerVekWeaponTest, CyclingVisitsTheSlotsInOrder) {
  // The cycle's slots by kind are hammer, pistol, shotgun, tommy gun, railgun; forward
  // skips the pistol without its take-out sequence.
  struct Case {
    int held;  // -1: none
    int direction;
    bool pistolTakeout;
    int chosen;  // -1: nothing pending
  };
  // Direction 1 goes forward and 0 backward through the kinds 0, 1, 2, 4, 3, wrapping at both
  // ends: 3 forward gives 0, and 0 backward gives 3. Empty-handed the start behaves like position
  // -1: forward reaches position 0, the hammer, while backward reaches -2, which wraps to position
  // 3 and so to kind 4, not to the last slot.
  const Case cases[] = {
      {-1, 1, true, 0}, {0, 1, true, 1}, {1, 1, true, 2}, {2, 1, true, 4}, {4, 1, true, 3}, {3, 1, true, 0},
      {0, 1, false, 2}, {0, 0, true, 3}, {3, 0, true, 4}, {2, 0, true, 1}, {1, 0, false, 0}, {-1, 0, true, 4},
  };
  for (const Case& c : cases) {
    VekRig vek(c.pistolTakeout);
    Player& p = *vek.rig.player;
    Weapon* weapons[5];
    for (int kind = 0; kind <= 4; ++kind) weapons[kind] = vek.Give(kind);
    if (c.held >= 0) p.EquipWeapon(weapons[c.held]);
    p.CycleWeapon(c.direction);
    EXPECT_EQ(p.pendingWeapon, c.chosen >= 0 ? weapons[c.chosen] : nullptr)
        << c.held << " " << c.direction << " " << c.pistolTakeout;
    // Only a weapon in hand needs putting away; from empty hands the take-out is requested alone.
    EXPECT_EQ(p.weaponPutAwayPending, c.held >= 0 ? 1 : 0);
    EXPECT_EQ(p.weaponTakeOutPending, 1);
  }
  // Alone in the inventory, the weapon in hand is not exchanged for itself.
  VekRig vek;
  Player& p = *vek.rig.player;
  p.EquipWeapon(vek.Give(2));
  p.CycleWeapon(1);
  EXPECT_EQ(p.pendingWeapon, nullptr);
  EXPECT_EQ(p.weaponPutAwayPending + p.weaponTakeOutPending, 0);
}

// The charge loop starts while the second control holds the pistol's charge, and only the
// release stopped it. A death, a respawn, a grab or a script taking the controls cuts the
// charge short with the trigger still held, and no release ever comes: the loop ends there.
TEST(PlayerVekWeaponTest, WhatCutsTheChargeShortEndsItsLoop) {
  phys::testing::QueryStateGuard guard;
  fixtures::PhysicsSceneBuilder builder;
  builder.AddFloor(-50.0f, 50.0f, -50.0f, 50.0f, 0.0f, 100.0f);
  auto scene = phys::testing::LoadPhysicsScene(builder);
  constexpr std::uint32_t kLoop = 4321;
  struct Case {
    const char* cut;
    // Plain function pointers suffice because the lambdas in the table capture nothing. Each gets
    // the grabber, though only the grab uses it.
    void (*apply)(Player&, Character& grabber);
  };
  const Case cases[] = {
      {"a blast kills him", [](Player& p, Character&) { p.TakeDamage(200.0f, nullptr); }},
      {"a quick load respawns him", [](Player& p, Character&) { p.RespawnAt(p.GetTranslate(), p.GetRotate()); }},
      {"an enemy grabs him", [](Player& p, Character& by) { p.AttachToGrabber(&by, by.Node.Get()); }},
      {"a script takes the controls",
       [](Player& p, Character&) { p.HoldControl(Character::kControlOffByLevel, true); }},  // as ZsCharacterControllable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    // Declared before the rig, so it is destroyed after it: the level points to these voices in
    // place of the rig's recording sound.
    test::LiveVoices voices;
    VekRig vek(true, {145, 144, 223});
    vek.rig.level.Sound = &voices;
    Player& p = *vek.rig.player;
    test::Target& grabber = *vek.rig.AddTarget({3.0f, 0.0f, 0.0f});
    vek.defs[1]->ChargedLoopSound = kLoop;
    p.EquipWeapon(vek.Give(1));
    p.SetAmmo(0, 10);
    vek.rig.CharacterTicks(5);
    vek.rig.PressControl(test::kAttack1);
    // Waits for the loop to begin, but for 30 ticks at most, so a loop that never starts fails the
    // assertion below and does not hang the test.
    for (int tick = 0; tick < 30 && voices.Playing(kLoop) == 0; ++tick) vek.rig.CharacterTick();
    ASSERT_EQ(voices.Playing(kLoop), 1) << "the charge loop plays while the trigger is held";
    vek.rig.CharacterTicks(10);
    // Ten more ticks with the trigger held must still show exactly one voice; a loop started anew
    // on each tick would show up here as several.
    ASSERT_EQ(voices.Playing(kLoop), 1) << "one loop, held";
    c.apply(p, grabber);
    vek.rig.CharacterTicks(10);  // the trigger stays held
    EXPECT_EQ(voices.Playing(kLoop), 0);
    vek.rig.level.Sound = nullptr;
  }
}

TEST(PlayerVekWeaponTest, HeldControlZeroStartsAnAttackWheneverTheLastHasEnded) {
  phys::testing::QueryStateGuard guard;
  fixtures::PhysicsSceneBuilder builder;
  builder.AddFloor(-50.0f, 50.0f, -50.0f, 50.0f, 0.0f, 100.0f);
  auto scene = phys::testing::LoadPhysicsScene(builder);
  VekRig vek;
  Player& p = *vek.rig.player;
  p.EquipWeapon(vek.Give(0));
  vek.rig.PressControl(test::kAttack0);
  // The hammer's attack overlay runs 0.5 s: three seconds of a held control start six.
  std::uint32_t lastCount = 0;
  int overlapping = 0;
  for (int tick = 0; tick < static_cast<int>(3.0f / TickLength); ++tick) {
    vek.rig.Tick();
    // Catches an attack that was counted while the previous overlay was still running. A proper
    // new attack starts its own overlay, whose age is then about one tick; an unfinished overlay
    // older than one and a half ticks belongs to the attack before. The first attack is left out,
    // as nothing precedes it.
    if (p.attackCount0 > lastCount && lastCount > 0 && !p.overlayFinished && p.IsFiringWeapon() &&
        p.clock - p.overlayStart > TickLength * 1.5f) {
      ++overlapping;
    }
    lastCount = p.attackCount0;
  }
  // Six are expected, 3.0 s / 0.5 s, with one either way allowed for where the ticks fall against
  // the end of each overlay.
  EXPECT_GE(p.attackCount0, 5u);
  EXPECT_LE(p.attackCount0, 7u);
  EXPECT_EQ(overlapping, 0) << "a new attack started while the last one still ran";
  // Let go: no more attacks.
  vek.rig.PressControl(test::kAttack0, 0.0f);
  // Two ticks let the release take effect before the count is read, so an attack begun at the very
  // edge is not mistaken for one begun after it.
  vek.rig.Ticks(2);
  const std::uint32_t released = p.attackCount0;
  vek.rig.Ticks(60);
  EXPECT_EQ(p.attackCount0, released);
  EXPECT_EQ(p.attackHeld0, 0);
}

TEST(PlayerVekWeaponTest, ThePlayersOwnLocomotionCountsAsMoving) {
  for (unsigned index : {112u, 117u, 135u, 138u, 146u, 151u}) {
    SCOPED_TRACE(index);
    VekRig vek(true, {index});
    Player& p = *vek.rig.player;
    // The moving attack gets a different sequence from the standing one, gun_attack1, so the name
    // checked at the end shows which of the two was chosen.
    vek.defs[2]->MoveAttack1Animation = "gun_attack2";
    p.EquipWeapon(vek.Give(2));
    p.PlayAnimation(p.animationTable[index], false, true, true, p.clock);
    EXPECT_TRUE(p.IsMoving());
    // The shotgun's upper body stops on the move...
    p.PlayOverlay(p.FindSequence("shotgun_idle"), true);
    p.StepVekWeaponAnimation(false, false);
    EXPECT_EQ(p.overlaySequence, nullptr);
    // ...and an attack takes the moving attack.
    p.attackRequest0 = 1;
    p.StepVekWeaponAnimation(false, false);
    ASSERT_NE(p.overlaySequence, nullptr);
    EXPECT_EQ(p.overlaySequence->name, "gun_attack2");
  }
}

TEST(PlayerVekWeaponTest, TheRailgunNarrowsTheFirstPersonView) {
  for (int kind : {3, 2}) {
    VekRig vek;
    Player& p = *vek.rig.player;
    p.body->grounded = true;
    p.EquipWeapon(vek.Give(kind));
    p.ammo[kind - 1] = 10;
    Camera& camera = *vek.rig.level.CameraRef;
    // The view starts at 60, which is neither expected result, so both the railgun's 45 and the
    // shotgun's 90 prove that entering first person set the angle.
    camera.SetFov(60.0f);
    vek.rig.PressControl(20);
    ni::NiPoint3 move;
    ni::NiMatrix3 facing = p.rotation;
    p.UpdatePadControls(move, facing);
    ASSERT_TRUE(p.firstPerson);
    EXPECT_EQ(camera.GetFov(), kind == 3 ? 45.0f : 90.0f) << kind;
  }
}

TEST(PlayerVekWeaponTest, StandingWithTheShotgunIdlesFromTheIdlesStart) {
  VekRig vek;
  Player& p = *vek.rig.player;
  p.EquipWeapon(vek.Give(2));
  // A clock far from zero is what makes the offset check meaningful. A sequence's own time is the
  // clock plus its offset, so 100 + (-100) = 0 puts it on its first frame, whereas an offset left
  // at zero would enter the idle at 100 s.
  p.clock = 100.0f;
  bool mayChoose = true;
  p.ChooseLocomotionAnimation(mayChoose, 0.0f, 0.0f, 0.0f, 2.5f, 7.5f, 12.5f, TickLength);
  ASSERT_NE(p.currentSequence, nullptr);
  EXPECT_EQ(p.currentSequence->name, "shotgun_idle");
  // The chooser clears the flag once it has picked an animation, so that later choices leave it
  // alone.
  EXPECT_FALSE(mayChoose);
  // Begun now from its first frame, not a hundred seconds into it.
  EXPECT_FLOAT_EQ(p.currentSequence->timeOffset, -100.0f);
}

TEST(PlayerVekWeaponTest, TheHammerMovesAsAGunWhileItsAttackRuns) {
  VekRig vek(true, {14, 15, 16, 136, 137, 138});
  Player& p = *vek.rig.player;
  p.EquipWeapon(vek.Give(0));
  struct Case {
    float side;
    float forward;
    int plain;
    int attacking;
  };
  // Each row pairs one stick direction with the animation used at rest and the one used during an
  // attack: side 0.5 gives 15, or 137 while the attack overlay plays.
  const Case cases[] = {{0.5f, 0.0f, 15, 137}, {-0.5f, 0.0f, 14, 136}, {0.0f, -1.0f, 16, 138}};
  for (const Case& c : cases) {
    for (const bool attacking : {false, true}) {
      SCOPED_TRACE(testing::Message() << "side " << c.side << " forward " << c.forward << (attacking ? " attacking" : ""));
      p.StopOverlay();
      if (attacking) p.PlayOverlay(p.FindSequence("gun_attack1"), false);
      // Set afresh for every call, because a successful choice turns it off.
      bool mayChoose = true;
      p.ChooseLocomotionAnimation(mayChoose, 10.0f, c.side, c.forward, 2.5f, 7.5f, 12.5f, TickLength);
      EXPECT_TRUE(p.IsAnimationPlaying(attacking ? c.attacking : c.plain));
    }
  }
  p.StopOverlay();
}

TEST(PlayerVekWeaponTest, ACycleShrinksTheOldWeaponAwayAndGrowsTheNewOneIntoTheHand) {
  phys::testing::QueryStateGuard guard;
  fixtures::PhysicsSceneBuilder builder;
  builder.AddFloor(-50.0f, 50.0f, -50.0f, 50.0f, 0.0f, 100.0f);
  auto scene = phys::testing::LoadPhysicsScene(builder);
  VekRig vek;
  Player& p = *vek.rig.player;
  auto hud = test::NumberHud();
  vek.rig.level.HudRef = hud;
  Weapon* pistol = vek.Give(1);
  Weapon* shotgun = vek.Give(2);
  p.EquipWeapon(pistol);
  ni::NiAVObject* hand = FindObjectByName(p.model.Get(), "R_HAND");
  ASSERT_NE(hand, nullptr);
  vek.rig.Ticks(10);
  p.CycleWeapon(1);
  ASSERT_EQ(p.pendingWeapon, shotgun);
  float smallest = 1.0f;
  bool putAwayPlayed = false;
  int ticks = 0;
  auto exchanging = [&] {
    return p.weaponPutAwayPending != 0 || p.weaponTakeOutPending != 0 || p.pendingWeapon != nullptr;
  };
  // The limit of 120 ticks ends the loop even if the exchange never completes; the checks on the
  // tick count and the flags' outcome then report it.
  for (; ticks < 120 && exchanging(); ++ticks) {
    vek.rig.Tick();
    if (p.overlaySequence != nullptr && p.overlaySequence->name == "gun_putaway") putAwayPlayed = true;
    // The pistol's scale is sampled only while it is still the current weapon, so whatever happens
    // to its node after the hand-over cannot count as the shrinking.
    if (p.currentWeapon == pistol) smallest = std::min(smallest, pistol->Node->local.scale);
  }
  EXPECT_TRUE(putAwayPlayed);
  EXPECT_LT(smallest, 0.4f) << "the old weapon shrinks while it is put away";
  EXPECT_LT(ticks, 60) << "two quarter-second animations";
  EXPECT_EQ(p.currentWeapon, shotgun);
  EXPECT_EQ(p.pendingWeapon, nullptr);
  EXPECT_EQ(shotgun->Node->GetParent(), hand);
  EXPECT_NE(pistol->Node->GetParent(), hand);
  EXPECT_EQ(shotgun->Node->local.scale, 1.0f) << "grown to full size";
  // The ammo reaches the HUD as a float, and to_string writes floats with six decimals, so the
  // expected text is built from the same conversion. Slot 1 is the shotgun's.
  EXPECT_NE(std::find(hud->numbers.begin(), hud->numbers.end(), "weapons ammo " + std::to_string(static_cast<float>(p.ammo[1]))),
            hud->numbers.end())
      << "the HUD shows the new weapon's ammo";
}

TEST(PlayerVekWeaponTest, TheShotLeavesOnlyDuringAnAttackAndSpendsItsAmmo) {
  struct Case {
    const char* what;
    int kind;
    const char* overlay;  // null: none
    float chargeTime;
    int ammoLeft;      // of 10
    float rumble;      // the strongest rumble queued
  };
  // The charge counts for two seconds at most: 5 s gives min(2, 5) x 2 + 1 = 5 shots and leaves 5
  // of 10, while 1 s gives 3 and leaves 7. Only the railgun rumbles, and harder when charged.
  const Case cases[] = {
      {"no attack", 1, nullptr, 0.0f, 10, 0.0f},
      {"pistol", 1, "gun_attack1", 0.0f, 9, 0.0f},
      {"charged pistol", 1, "gun_attack2", 1.0f, 7, 0.0f},  // min(2, 1) x 2 + 1 shots
      {"charged past two seconds", 1, "gun_attack2", 5.0f, 5, 0.0f},
      {"railgun", 3, "gun_attack1", 0.0f, 9, 0.5f},
      {"charged railgun", 3, "gun_attack2", 1.0f, 7, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VekRig vek;
    Player& p = *vek.rig.player;
    p.EquipWeapon(vek.Give(c.kind));
    p.ammo[c.kind - 1] = 10;
    p.chargeTime = c.chargeTime;
    if (c.overlay != nullptr) p.PlayOverlay(p.FindSequence(c.overlay), false);
    // Called directly, with no control pressed, so the overlay set above is all that tells the
    // shot an attack is running. Without one, nothing is spent.
    p.FireWeapon();
    EXPECT_EQ(p.ammo[c.kind - 1], c.ammoLeft);
    float strongest = 0.0f;
    for (float strength : p.rumble.strengthA) strongest = std::max(strongest, strength);
    EXPECT_FLOAT_EQ(strongest, c.rumble);
  }
}

TEST(PlayerVekWeaponTest, TheUpperBodyReactsToHitsAndReloadsByWeaponKind) {
  struct Case {
    int kind;  // -1: no weapon
    bool hurt;
    float hitFacing;
    bool ammoRose;
    int overlay;  // -1: none
  };
  // A negative hitFacing picks the first reaction of a pair, zero or more the second, as the
  // pistol's 142 and 143 show. Bare hands share the hammer's pair, and the tommy gun shares the
  // shotgun's pair and its reload.
  const Case cases[] = {
      {0, true, -1.0f, false, 107}, {0, true, 1.0f, false, 108}, {1, true, -1.0f, false, 142},
      {1, true, 0.0f, false, 143},  {2, true, -1.0f, false, 129}, {4, true, 1.0f, false, 130},
      {3, true, -1.0f, false, 163}, {3, true, 1.0f, false, 164},  {-1, true, -1.0f, false, 107},
      {-1, true, 1.0f, false, 108}, {1, false, 0.0f, true, 141},  {2, false, 0.0f, true, 128},
      {4, false, 0.0f, true, 128},  {3, false, 0.0f, true, 162},  {3, true, -1.0f, true, 162},  // a reload first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.hurt ? " hurt" : "") + (c.ammoRose ? " reloading" : ""));
    VekRig vek(true, {107, 108, 128, 129, 130, 141, 142, 143, 162, 163, 164});
    Player& p = *vek.rig.player;
    if (c.kind >= 0) p.EquipWeapon(vek.Give(c.kind));
    p.health = 50.0f;
    p.hitFacing = c.hitFacing;
    p.StepVekWeaponAnimation(c.hurt, c.ammoRose);
    ASSERT_NE(p.overlaySequence, nullptr);
    EXPECT_EQ(p.overlaySequence, p.animationTable[c.overlay]);
  }
  // Dead, on a ladder or hanging: no hit reaction.
  for (int state = 0; state < 3; ++state) {
    // Both bare-handed reactions are on the model, and the cases above show that they play for a
    // living Vek on his feet. An empty overlay here is therefore due to the state and not to a
    // lacking sequence.
    VekRig vek(true, {107, 108});
    Player& p = *vek.rig.player;
    p.health = state == 0 ? 0.0f : 50.0f;
    p.onLadder = state == 1 ? 1 : 0;
    p.ledgeHang = state == 2 ? 1 : 0;
    p.StepVekWeaponAnimation(true, false);
    EXPECT_EQ(p.overlaySequence, nullptr) << state;
  }
}

}  // namespace
}  // namespace zov::game

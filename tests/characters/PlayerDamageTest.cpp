// The player's side of combat: what hurts it, what its blows do, and the deaths it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "characters/Cannon.h"
#include "characters/CharacterAnimation.h"
#include "characters/ChickenWalker.h"
#include "hud/IngameEventTable.h"
#include "tests/characters/HeroLevelKit.h"
#include "tests/characters/PlayerCombatKit.h"
#include "script/TriggerVolume.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "world/DefScene.h"
#include "tests/world/PhysicsTestScene.h"
#include "tests/fixtures/PhysicsScene.h"
#include "tests/fixtures/TestLevel.h"
#include "world/DefLibrary.h"
#include "world/Stage.h"
#include "world/StageRecords.h"

namespace zov::game {
namespace {

using test::Anim;
using test::CombatRig;
using test::Seq;

// Events 0 to 3 on a definition; each keeps the pair it last fired with.
void ListenToDamageEvents(CharacterDef& def) {
  for (int id = 0; id < 4; ++id) {
    def.ingameEvents.events.push_back(std::make_unique<IngameEvent>());
    def.ingameEvents.events.back()->id = id;
  }
}

// The damage events fired on the definition since the last call, by id. Every case has an
// attacker, so a fired event always names someone.
using FiredEvents = std::map<int, std::pair<GameObject*, GameObject*>>;
FiredEvents TakeFired(CharacterDef& def) {
  FiredEvents fired;
  for (auto& event : def.ingameEvents.events) {
    if (event->target.other == nullptr) continue;
    fired[event->id] = {event->target.other, event->target.second};
    event->target = {};
  }
  return fired;
}

TEST(PlayerDamageTest, DamageTellsBothSidesAndThePlayersGunComesWithTheBlow) {
  CombatRig rig("vek", {Seq(Anim(0))});
  Player& p = *rig.player;
  ListenToDamageEvents(rig.def);
  ListenToDamageEvents(rig.npcDef);
  test::Target* grunt = rig.AddTarget({3.0f, 0.0f, 0.0f});
  test::Target* other = rig.AddTarget({-3.0f, 0.0f, 0.0f});

  // Bare-handed, then with a gun drawn: the weapon comes with the attacker's events only.
  grunt->TakeDamage(10.0f, &p);
  EXPECT_EQ(TakeFired(rig.npcDef), (FiredEvents{{0, {&p, nullptr}}}));
  EXPECT_EQ(TakeFired(rig.def), (FiredEvents{{2, {grunt, nullptr}}}));
  test::Gun* gun = rig.AddGun();
  p.EquipWeapon(gun);
  ASSERT_EQ(p.GetCurrentWeapon(), gun);
  grunt->TakeDamage(10.0f, &p);
  EXPECT_EQ(TakeFired(rig.npcDef), (FiredEvents{{0, {&p, nullptr}}}));
  EXPECT_EQ(TakeFired(rig.def), (FiredEvents{{2, {grunt, gun}}}));
  grunt->TakeDamage(500.0f, &p);
  EXPECT_EQ(TakeFired(rig.npcDef), (FiredEvents{{1, {&p, nullptr}}})) << "a generic NPC's death";
  EXPECT_EQ(TakeFired(rig.def), (FiredEvents{{3, {grunt, gun}}}));
  grunt->TakeDamage(10.0f, &p);
  EXPECT_TRUE(TakeFired(rig.npcDef).empty()) << "the dead hear nothing more";
  EXPECT_TRUE(TakeFired(rig.def).empty());

  // An NPC carries no weapon into the pair; the Player's death is no generic NPC's.
  other->TakeDamage(10.0f, other);
  EXPECT_EQ(TakeFired(rig.npcDef), (FiredEvents{{0, {other, nullptr}}})) << "no event for hurting oneself";
  p.health = 5.0f;
  p.TakeDamage(10.0f, other);
  EXPECT_EQ(p.health, 0.0f);
  EXPECT_TRUE(TakeFired(rig.def).empty());
  EXPECT_EQ(TakeFired(rig.npcDef), (FiredEvents{{3, {&p, nullptr}}}));
}

TEST(PlayerDamageTest, FlameKillsAnythingButTheInvulnerable) {
  CombatRig rig("krosso", {Seq(Anim(0)), Seq(Anim(188))}, "");
  Player& krosso = *rig.player;
  krosso.PlayOverlay(krosso.animationTable[188], true);
  test::Target* tough = rig.AddTarget({3.0f, 0.0f, 0.0f}, Player::kInvulnerableHealth);
  test::Target* plain = rig.AddTarget({-3.0f, 0.0f, 0.0f}, 70.0f);
  krosso.ApplyHit(tough, {1.0f, 0.0f, 0.0f}, 1);
  krosso.ApplyHit(plain, {-1.0f, 0.0f, 0.0f}, 1);
  EXPECT_EQ(tough->health, Player::kInvulnerableHealth);
  EXPECT_EQ(plain->health, 0.0f);
  EXPECT_EQ(plain->deathKind, 2u) << krosso.characterType;
  EXPECT_EQ(krosso.hitCount, 2);
  // The invulnerable one gets the weakest push, the other the strongest, and turns to him.
  EXPECT_FLOAT_EQ(tough->body->velocity.x, 5.0f);
  EXPECT_FLOAT_EQ(plain->body->velocity.x, -300.0f);
  EXPECT_NEAR(plain->rotation.GetColumn(0).x, 1.0f, 1e-5f);
}

TEST(PlayerDamageTest, KnockBackAndLightPushDealNoDamage) {
  CombatRig rig("vek");
  test::Target* t = rig.AddTarget({3.0f, 0.0f, 0.0f});
  rig.player->ApplyHit(t, {1.0f, 0.0f, 0.0f}, 4);
  EXPECT_EQ(t->knockbacks, 1);
  rig.player->ApplyHit(t, {0.0f, 0.0f, 1.0f}, 2);
  EXPECT_FLOAT_EQ(t->body->velocity.z, 10.0f);
  EXPECT_EQ(t->health, 100.0f);
  rig.player->ApplyHit(nullptr, {1.0f, 0.0f, 0.0f}, 1);
  EXPECT_EQ(rig.player->hitCount, 2) << "a hit on the world counts nothing";
}

TEST(PlayerDamageTest, RumbleDeathsAndWhoMayHurtYssel) {
  CombatRig rig("yssel", {Seq(Anim(0)), Seq(Anim(180)), Seq(Anim(181))}, "");
  Player& p = *rig.player;
  test::Target* enemy = rig.AddTarget({0.0f, 0.0f, 5.0f});

  p.TakeDamage(10.0f, nullptr);
  EXPECT_EQ(p.rumble.remaining[0], 0.0f) << "10 does not rumble";
  p.TakeDamage(10.5f, nullptr);
  EXPECT_EQ(p.rumble.remaining[0], 0.3f);

  p.TakeDamage(5.0f, enemy);
  EXPECT_NEAR(p.hitFacing, 1.0f, 1e-5f) << "the attacker stands on her third axis";

  p.PlayAnimation(p.animationTable[180], true, true, true, 0.0f);
  EXPECT_FALSE(p.CanBeHit()) << "the charge punch";
  p.PlayAnimation(p.animationTable[181], true, true, true, 0.0f);
  EXPECT_TRUE(p.CanBeHit());
  const float before = p.health;
  p.TakeDamage(20.0f, enemy);
  EXPECT_EQ(p.health, before) << "no character hurts her during the wind";
  p.TakeDamage(20.0f, nullptr);
  EXPECT_EQ(p.health, before - 20.0f) << "the level does";

  rig.level.PlayerLocked = true;  // what the script's controllable command sets while it holds her
  p.TakeDamage(500.0f, nullptr);
  EXPECT_EQ(p.health, before - 20.0f);
  rig.level.PlayerLocked = false;
  p.TakeDamage(500.0f, nullptr);
  p.TakeDamage(500.0f, nullptr);
  EXPECT_EQ(p.health, 0.0f);
  EXPECT_EQ(p.deaths, 1) << "a second deadly hit counts no second death";
  EXPECT_FALSE(p.CanBeHit());
}

TEST(PlayerDamageTest, BlowsCountByKindAndSkeletonsSoundTheirOwn) {
  fixtures::RecordingGameSound sound;
  fixtures::CharConfigWriter cfg;
  cfg.Anim(Anim(0), 1).Anim(Anim(170), 3);
  cfg.Anim(Anim(173), 2).Open().Value("damage", "7").Close();
  CombatRig rig("yssel", {Seq(Anim(0)), Seq(Anim(173)), Seq(Anim(170))}, cfg.Text());
  rig.level.Sound = &sound;
  rig.def.soundEvents = {{36, 36}, {39, 39}, {40, 40}, {43, 43}, {44, 44}};
  GenericNPCDef skeletonDef("SKEL_HTH");
  skeletonDef.maxHealth = 100.0f;
  test::Deliver(skeletonDef, test::CharacterArchiveBuilder().Add(Seq(Anim(0))).Build());
  test::Target skeleton(&rig.level, &skeletonDef);
  skeleton.Init();
  skeleton.health = 100.0f;
  test::Target* grunt = rig.AddTarget({2.0f, 0.0f, 0.0f});
  Player& p = *rig.player;

  struct Case {
    unsigned animation;
    Character* target;
    const char* sound;
  };
  for (const Case& c : {Case{173, grunt, "play at 39"}, Case{173, &skeleton, "play at 40"}, Case{170, grunt, "play at 43"},
                        Case{170, &skeleton, "play at 44"}}) {
    p.PlayAnimation(p.animationTable[c.animation], true, true, true, 0.0f);
    sound.log.clear();
    p.ApplyHit(c.target, {1.0f, 0.0f, 0.0f}, 1);
    EXPECT_EQ(sound.log, (std::vector<std::string>{c.sound})) << c.animation;
  }
  EXPECT_EQ(p.punchHits, 2);
  EXPECT_EQ(p.kickHits, 2);
  EXPECT_EQ(p.specialHitCount, 2) << "her punches";
  EXPECT_EQ(p.hitCount, 2);
  EXPECT_EQ(grunt->health, 93.0f) << "the punch's char.cfg damage; the kick has none";
  EXPECT_EQ(p.rumble.remaining[0], 0.3f);
}

TEST(PlayerDamageTest, DeathKindsChooseTheirPoseAndPlace) {
  struct Case {
    std::uint32_t kind;
    bool waypoint;
    ni::NiPoint3 foot;
  };
  const ni::NiPoint3 start{1.0f, 2.0f, 3.0f};
  for (const Case& c : {Case{12, false, start}, Case{12, true, {10.0f, 20.0f, 3.0f}}, Case{21, true, {1.0f, 2.0f, 30.0f}},
                        Case{3, true, start}}) {  // 3: a blow's death, no place of its own
    CombatRig rig("krosso", {Seq(Anim(0)), Seq(Anim(77), 0.5f)}, "");
    if (c.waypoint) {
      Stage* stage = rig.level.CreateStage("S");
      stage->Waypoints.push_back({{10.0f, 20.0f, 30.0f}, 0.0f, "krossoCrush"});
      stage->Waypoints.push_back({{10.0f, 20.0f, 30.0f}, 0.0f, "ysselCrush"});
    }
    Player& p = *rig.player;
    p.SetTranslate(start);
    p.health = 0.0f;
    p.deathKind = c.kind;
    p.ChooseDeathAnimation();
    EXPECT_EQ(p.GetTranslate(), c.foot) << c.kind;
    EXPECT_TRUE(p.IsAnimationPlaying(77)) << c.kind;
    const bool hidden = (p.model->flags & ni::NiAVObject::kAppCulled) != 0;
    EXPECT_EQ(hidden, c.kind == 12) << "the side crush hides him, with or without its waypoint";
  }
}

// A fall too deep kills on landing and shows the death's last frame at once: every bone at its
// end, not the reference bone alone; a blast on the body leaves it so. A later death (after the
// respawn) plays it from its start, the reference bone too. The root bone (the reference) moves 2 along z over the death, the hand
// 1 up.
TEST(PlayerDamageTest, TheDeadlyFallShowsTheWholeLastFrameAndALaterDeathPlaysFromTheStart) {
  phys::testing::QueryStateGuard guard;
  fixtures::PhysicsSceneBuilder builder;
  builder.AddFloor(-50.0f, 50.0f, -50.0f, 50.0f, 0.0f, 100.0f);
  auto scene = phys::testing::LoadPhysicsScene(builder);
  fixtures::CharacterArchiveBuilder::Sequence death = Seq(Anim(77), 1.0f);
  const float rest[3] = {0.0f, 3.0f, 0.0f};  // the builder's root bone rest
  death.rootKeys = {{0.0f, rest[0], rest[1], rest[2]}, {1.0f, rest[0], rest[1], rest[2] + 2.0f}};
  CombatRig rig("vek", {Seq(Anim(0)), death}, "");
  Player& p = *rig.player;
  ni::NiAVObject* root = FindObjectByName(p.model.Get(), test::kVekBone);
  ni::NiAVObject* hand = FindObjectByName(p.model.Get(), "R_HAND");
  ASSERT_NE(root, nullptr);
  ASSERT_NE(hand, nullptr);
  // The pose a quarter of a second on (the change of animation blends over its first 0.07 s).
  auto pose = [&] {
    for (int tick = 0; tick < 15; ++tick) rig.CharacterTick();
    return std::pair<float, float>{root->local.translation.z, hand->local.translation.y};
  };
  for (int tick = 0; tick < 10; ++tick) rig.CharacterTick();
  // Put back on the level 60 above the floor (a respawn point over a drop): the fall is deadly.
  p.RespawnAt(p.GetTranslate() + ni::NiPoint3{0.0f, 60.0f, 0.0f}, p.GetRotate());
  for (int tick = 0; tick < 300 && !(p.health <= 0.0f && p.IsAnimationPlaying(77)); ++tick) rig.CharacterTick();
  ASSERT_TRUE(p.IsAnimationPlaying(77)) << "dead on landing";
  ASSERT_EQ(p.deathKind, 7u);
  auto [rootZ, handY] = pose();
  EXPECT_NEAR(rootZ, 2.0f, 1e-3f) << "the reference bone at its end";
  EXPECT_NEAR(handY, 1.0f, 1e-3f) << "the hand at its end too";
  p.TakeDamage(80.0f, nullptr);  // a mine's blast on the body
  EXPECT_EQ(p.deathKind, 7u) << "the body keeps how it died";
  EXPECT_TRUE(p.IsInDeathPose());
  EXPECT_EQ(p.deaths, 1);

  p.RespawnAt(p.GetTranslate(), p.GetRotate());
  for (int tick = 0; tick < 10; ++tick) rig.CharacterTick();
  p.TakeDamage(200.0f, nullptr);  // a blast: the plain death
  for (int tick = 0; tick < 10 && !p.IsAnimationPlaying(77); ++tick) rig.CharacterTick();
  ASSERT_TRUE(p.IsAnimationPlaying(77));
  ASSERT_EQ(p.deathKind, 0u);
  std::tie(rootZ, handY) = pose();
  EXPECT_LT(handY, 0.5f) << "the hand from its start";
  EXPECT_NEAR(rootZ, 2.0f * handY, 1e-3f) << "the reference bone from its start too";
}

// Krosso's deadly fall on the synthetic level, the Session ticking it: the death hides him
// and shows its effect in his place, on its last frame for as long as he lies there (the
// stage of his room holds it). The level script's quick load brings him back, with or
// without a checkpoint: the effect goes, and a later death shows one again.
TEST(PlayerDamageTest, TheDeathEffectLastsUntilHeComesBack) {
  test::LoadAnimationNames();
  fixtures::TestLevelOptions options;
  options.hero = "krosso";
  options.fullEffects = true;  // the level's "Krosso_Explode"
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  for (const bool checkpoint : {false, true}) {
    SCOPED_TRACE(checkpoint ? "back at a checkpoint" : "a quick load without a checkpoint");
    test::HeroLevel rig;
    ASSERT_TRUE(rig.Load(files, 3));
    LevelData& level = rig.Level();
    Player& krosso = *rig.hero;
    Def* effect = level.Defs->Find("Krosso_Explode");
    ASSERT_NE(effect, nullptr);
    auto shown = [&] {
      int n = 0;
      for (GameObject* o = effect->FirstInstance; o != nullptr; o = o->NextInstance) {
        n += (o->Node->flags & ni::NiAVObject::kAppCulled) == 0;
      }
      return n;
    };
    rig.Ticks(30);
    if (checkpoint) level.QuickSave();
    const ni::NiPoint3 start = krosso.GetTranslate();
    auto fall = [&] {
      // Put back on the level 60 above the floor (a respawn point over a drop).
      krosso.RespawnAt(start + ni::NiPoint3{0.0f, 60.0f, 0.0f}, krosso.GetRotate());
      for (int i = 0; i < 300 && krosso.health > 0.0f; ++i) rig.Ticks(1);
      rig.Ticks(30);
    };
    fall();
    ASSERT_LE(krosso.health, 0.0f) << "dead on landing";
    ASSERT_EQ(krosso.deathKind, 7u);
    ASSERT_EQ(shown(), 1) << "in his place";
    ASSERT_NE(effect->FirstInstance->OwnerRef, &krosso.inventory) << "the stage of his room holds it";
    rig.Ticks(300);
    ASSERT_EQ(shown(), 1) << "for as long as he lies there";

    level.QuickLoad();
    rig.Ticks(5);
    EXPECT_GT(krosso.health, 0.0f);
    EXPECT_EQ(shown(), 0) << "back: the effect went";
    EXPECT_EQ(effect->FirstInstance, nullptr);
    fall();
    EXPECT_EQ(shown(), 1) << "a later death shows its own";
  }
}

// The deaths that end the first-person view as they choose their pose: the Player is left
// facing where the view looked, flattened, and the chase takes over.
TEST(PlayerDamageTest, DeathsThatEndTheFirstPersonViewFaceWhereItLooked) {
  const ni::NiPoint3 looked{0.6f, 0.0f, 0.8f};
  for (const std::uint32_t kind : {11u, 12u, 13u}) {
    CombatRig rig("krosso", {Seq(Anim(0)), Seq(Anim(77), 0.5f)}, "");
    Player& p = *rig.player;
    ni::NiMatrix3 facing;
    facing.SetColumn(0, looked);
    facing.SetColumn(1, {0.0f, 1.0f, 0.0f});
    facing.SetColumn(2, {-0.8f, 0.0f, 0.6f});
    p.SetRotate(facing);
    p.actionBits = 0x20;  // the view toggle's bit, as the pad controls set it while the button is held
    p.UpdateFirstPersonView();
    ASSERT_TRUE(p.firstPerson);
    // In the view the pad controls keep the Player turned with it; the rig turns the Player
    // away instead, so that only the leave's own turn can bring it back.
    p.SetRotate(ni::NiMatrix3());
    p.health = 0.0f;
    p.deathKind = kind;
    p.ChooseDeathAnimation();
    const ni::NiPoint3 forward = p.GetRotate().GetColumn(0);
    const float degrees = std::acos(std::clamp(forward.Dot(looked), -1.0f, 1.0f)) * 57.29578f;
    EXPECT_FALSE(p.firstPerson) << kind;
    EXPECT_EQ(rig.level.CameraRef->GetMode(), Camera::kChase) << kind;
    EXPECT_LT(degrees, 0.01f) << "kind " << kind << " left the Player facing (" << forward.x << ", " << forward.y
                              << ", " << forward.z << "), " << degrees << " degrees from where the view looked";
  }
}

TEST(PlayerDamageTest, TheFlameEmptiesATriggerVolumeAndHitsItAgain) {
  CombatRig rig("krosso", {Seq(Anim(0)), Seq(Anim(188))}, "");
  Player& p = *rig.player;
  TriggerVolume volume;
  volume.health = 40.0f;
  TriggerVolume other;
  p.hitList = {&volume, &other};
  p.OnSweepHit(&volume, {});
  EXPECT_EQ(volume.health, 40.0f) << "the idle pose deals nothing";
  p.PlayOverlay(p.animationTable[188], true);
  p.OnSweepHit(&volume, {});
  EXPECT_EQ(volume.health, 0.0f);
  EXPECT_EQ(p.hitList, (std::vector<const void*>{nullptr, &other}));
  p.OnSweepHit(&other, {});
  EXPECT_EQ(p.hitList, (std::vector<const void*>{nullptr}));
}

TEST(PlayerDamageTest, TheRidesTakeTheBlows) {
  struct Case {
    const char* what;
    const char* def;
    bool walkerActive;
    bool cannonMounted;
    bool hittable;
    bool rideHit;  // the damage passes straight through, without the player's own bookkeeping
  };
  const Case cases[] = {
      {"in the walker", "vek", true, false, false, true},
      {"beside the walker", "vek", false, false, true, false},
      {"at the gun", "krosso", false, true, false, false},
      {"by the gun", "krosso", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CombatRig rig(c.def);
    Player& p = *rig.player;
    ChickenWalker walker(&rig.level, &p);
    Cannon cannon(&rig.level, &p);
    walker.active = c.walkerActive;
    if (c.cannonMounted) cannon.gunNode = ni::NiNew<ni::NiNode>();
    p.walker = &walker;
    p.cannon = &cannon;
    EXPECT_EQ(p.CanBeHit(), c.hittable);
    test::Target* enemy = rig.AddTarget({0.0f, 0.0f, 5.0f});
    p.hitFacing = -2.0f;
    p.TakeDamage(120.0f, enemy);
    EXPECT_LE(p.health, 0.0f) << "the amount is taken all the same";
    EXPECT_EQ(p.deaths, c.rideHit ? 0 : 1);
    EXPECT_EQ(p.rumble.remaining[0], c.rideHit ? 0.0f : 0.3f);
    EXPECT_EQ(p.hitFacing == -2.0f, c.rideHit) << "no turn to the attacker";
    p.walker = nullptr;
    p.cannon = nullptr;
  }
}

TEST(PlayerDamageTest, InsideTheWalkerThePlayerChoosesNoAnimation) {
  for (bool inside : {true, false}) {
    CombatRig rig("vek", {Seq(Anim(0))});
    Player& p = *rig.player;
    ChickenWalker walker(&rig.level, &p);
    walker.active = inside;
    p.walker = &walker;
    p.StopAnimation();
    rig.Tick();
    EXPECT_EQ(p.currentSequence, inside ? nullptr : p.animationTable[0]) << inside;
    p.walker = nullptr;
  }
}

}  // namespace
}  // namespace zov::game

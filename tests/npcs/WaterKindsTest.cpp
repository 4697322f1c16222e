/*
 * Drives the fish, crocodile, plant and chicken walker kinds in a small world and reads their
 * public state back. An NPC is spawned from an archive built in memory; a test then sets health,
 * velocity or position and calls a hook by hand, such as OnContact, ApplyMovement,
 * OnAnimationEvent or a tick. The player, the level and the Defs belong to the fixture's world, so
 * NPCs spawned in a loop share them, and state left by one case has to be reset for the next. The
 * ripple tests create the "RippleCroc" Def first and then follow its instance list to see what a
 * crocodile has laid.
 */
#include "npcs/WaterKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/GameGlobals.h"
#include "effects/EffectDefs.h"
#include "effects/Ripple.h"
#include "scene/NiSourceTexture.h"
#include "tests/npcs/NpcTestKit.h"
#include "world/DefScene.h"

namespace zov::game {
namespace {

using test::NpcAnimation;
using test::NpcWorld;

// GoogleTest builds a new fixture for each test, so nothing carries over between tests, but
// repeated Make calls inside one test share the same world.
struct WaterKindsTest : ::testing::Test {
  GenericNpc& Make(const char* defName, const char* instance = nullptr, const std::vector<std::string>& nodes = {},
                   const std::vector<std::string>& sequences = {}) {
    std::vector<NpcAnimation> animations = test::StandardAnimations();
    fixtures::CharacterArchiveBuilder archive =
        test::KindArchive("Npc_ROOTBONE:Animation (Translational)", animations, sequences);
    // The extra nodes have to be in the archive before world.Def below is given it.
    archive.namedNodes.insert(archive.namedNodes.end(), nodes.begin(), nodes.end());
    GenericNPCDef& def = world.Def(defName, animations, archive);
    // Width and depth differ, in the same 3 to 1 proportion that the crocodile tests give the
    // body, so a swapped long side can be told from an unswapped one.
    def.boundWidth = 3.0f, def.boundDepth = 1.0f;
    return world.Spawn(def, instance);
  }
  // Stands in for one frame of animation. The flag is raised by hand before every update because
  // no frame loop runs here; contacts and ApplyMovement are not part of it, so tests that need
  // them call them directly.
  void Tick(GenericNpc& npc) {
    npc.animationUpdated = true;
    npc.UpdateAnimation(TickLength);
  }

  NpcWorld world;
};

TEST_F(WaterKindsTest, AFishTouchedByACharacterDiesAndDealsItFifty) {
  test::ExplosionPlaces& explosions = world.RecordExplosions();
  Player& player = world.AddPlayer();
  // The cast to a reference throws if the Def name produced another kind, so it also checks that
  // "aquafish" makes an AquaFish.
  auto& fish = dynamic_cast<AquaFish&>(Make("aquafish", "fish1"));
  fish.OnContact(&player, 0.0f, false);
  EXPECT_FLOAT_EQ(player.health, 50.0f);
  EXPECT_LE(fish.health, 0.0f);
  // The whole map is compared, so one burst under the fish's own instance name is required and a
  // burst under any other name fails.
  EXPECT_EQ(explosions.asked, (std::map<std::string, int>{{"fish1", 1}})) << "the killing blow bursts it";
  // Dead, it bites no more: another touch costs the character nothing.
  fish.OnContact(&player, 0.0f, false);
  EXPECT_FLOAT_EQ(player.health, 50.0f);

  // At exactly 0 it takes nothing more: no second burst, no change.
  fish.health = 0.0f;
  fish.TakeDamage(30.0f, &player);
  EXPECT_FLOAT_EQ(fish.health, 0.0f);
  // The one burst counted is that of the first contact; a second one from the 30 point hit would
  // make it 2.
  EXPECT_EQ(explosions.Total(), 1);
}

TEST_F(WaterKindsTest, TheFishSwimsHurtsAndDiesByItsOwnChoice) {
  struct Case {
    const char* what;
    float speed;
    float healthAfter;
    int animation;
  };
  // The speeds 5 and 30 only bracket the change from 13 to 21. The last two rows swim at the slow
  // speed yet must show 71 and 77, so being hurt or dead outranks swimming.
  const Case cases[] = {{"slow", 5.0f, 100.0f, 13},
                        {"fast", 30.0f, 100.0f, 21},
                        {"hurt", 5.0f, 60.0f, 71},
                        {"dead", 5.0f, 0.0f, 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GenericNpc& fish = Make("aquafish");
    // Both healths start equal so that only the case's own drop counts: 100 to 60 reads as hurt,
    // while 100 to 100 leaves the choice to the speed.
    fish.health = fish.previousHealth = 100.0f;
    fish.body->velocity = fish.lastVelocity = {c.speed, 0.0f, 0.0f};
    fish.health = c.healthAfter;
    Tick(fish);
    EXPECT_TRUE(fish.IsAnimationPlaying(c.animation));
  }
}

TEST_F(WaterKindsTest, TheCrocodilesLongSideFollowsItsHeading) {
  struct Case {
    float heading;
    float x, z;
  };
  // The box stays aligned to the world axes, so a heading picks one of two layouts rather than
  // turning it. At 0.3 rad (about 17 degrees) the long side stays on x, at 1.2 rad (about 69
  // degrees) it goes to z, and at pi it is back on x.
  for (const Case& c : {Case{0.0f, 3.0f, 1.0f}, Case{std::numbers::pi_v<float> / 2.0f, 1.0f, 3.0f},
                        Case{std::numbers::pi_v<float>, 3.0f, 1.0f}, Case{0.3f, 3.0f, 1.0f}, Case{1.2f, 1.0f, 3.0f}}) {
    SCOPED_TRACE(c.heading);
    GenericNpc& crocodile = Make("crocodile");
    ASSERT_NE(dynamic_cast<Crocodile*>(&crocodile), nullptr);
    crocodile.SetRotate(ni::RotationY(c.heading));
    crocodile.body->halfExtents = {3.0f, 2.0f, 1.0f};
    crocodile.UpdateMovement(TickLength);
    EXPECT_FLOAT_EQ(crocodile.body->halfExtents.x, c.x);
    EXPECT_FLOAT_EQ(crocodile.body->halfExtents.z, c.z);
  }
}

TEST_F(WaterKindsTest, ARiderOnTheCrocodileMovesWithItAtThreeQuarters) {
  Player& player = world.AddPlayer();
  struct Case {
    const char* what;
    ni::NiPoint3 at;
    bool alive;
    bool rides;
  };
  // The body's half extents are (3, 2, 1).
  const Case cases[] = {{"on its back", {4.5f, 5.5f, 2.5f}, true, true},
                        {"beside it", {4.6f, 0.0f, 0.0f}, true, false},
                        {"above its reach", {0.0f, 6.1f, 0.0f}, true, false},
                        {"dead on its back", {0.0f, 1.0f, 0.0f}, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& crocodile = dynamic_cast<Crocodile&>(Make("crocodile"));
    crocodile.body->halfExtents = {3.0f, 2.0f, 1.0f};
    player.SetTranslate(crocodile.GetTranslate() + c.at);
    player.health = c.alive ? 100.0f : 0.0f;
    player.body->velocity = {};
    crocodile.body->velocity = {};
    crocodile.ApplyMovement({10.0f, 5.0f, -4.0f}, ni::RotationY(0.5f));
    // Three quarters of the asked move: 10 becomes 7.5 and -4 becomes -3, while the upward 5 is
    // dropped. The crocodile gets this with or without a rider.
    EXPECT_FLOAT_EQ(crocodile.body->velocity.x, 7.5f);
    EXPECT_FLOAT_EQ(crocodile.body->velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(crocodile.body->velocity.z, -3.0f);
    EXPECT_FLOAT_EQ(player.body->velocity.x, c.rides ? 7.5f : 0.0f);
    EXPECT_FLOAT_EQ(player.body->velocity.z, c.rides ? -3.0f : 0.0f);
    // A rider starts the 2.5 cooldown even where the archive has no sequence to play; without a
    // rider it reads -1.
    EXPECT_FLOAT_EQ(crocodile.stepOnCooldown, c.rides ? 2.5f : -1.0f) << "no \"step_on\" to play";
    EXPECT_EQ(crocodile.rotation, ni::RotationY(0.5f));
  }
  // With its "step_on" sequence a rider starts it.
  player.health = 100.0f;
  auto& crocodile = dynamic_cast<Crocodile&>(Make("crocodile", nullptr, {}, {"step_on"}));
  player.SetTranslate(crocodile.GetTranslate() + ni::NiPoint3{0.0f, 1.0f, 0.0f});
  // A zero move is enough, since stepping on depends on where the player is and not on the
  // crocodile's motion.
  crocodile.ApplyMovement({}, ni::NiMatrix3());
  EXPECT_TRUE(crocodile.stepOnPlaying);
  EXPECT_TRUE(crocodile.IsSequencePlaying("step_on"));
}

// The ripples spawned from the definition so far, oldest first.
std::vector<Ripple*> RipplesOf(RippleDef& def) {
  std::vector<Ripple*> ripples;
  // The cast is unchecked, so the Def passed in must have only Ripple instances.
  for (GameObject* o = def.FirstInstance; o != nullptr; o = o->NextInstance) ripples.push_back(static_cast<Ripple*>(o));
  return ripples;
}

TEST_F(WaterKindsTest, TheCrocodileCarriesItsMoveAndRipplesAheadOfItself) {
  RippleDef* rippleDef = CreateRippleDef(world.level, "RippleCroc", "missing.tga", 0.0f);
  ASSERT_NE(rippleDef, nullptr);
  // Gives the Def a texture object directly, so the ripples don't depend on the named file having
  // loaded.
  rippleDef->Texture = ni::NiNew<ni::NiSourceTexture>();
  // The sewer crocodile's ripples turn a quarter about y: rows (c, 0, -s), (0, 1, 0), (s, 0, c).
  ni::NiMatrix3 quarter;
  // Only the four entries that depend on the angle are written, with c = 0 and s = 1; the middle
  // row relies on a default matrix being the identity.
  quarter.m[0][0] = 0.0f, quarter.m[0][2] = -1.0f;
  quarter.m[2][0] = 1.0f, quarter.m[2][2] = 0.0f;
  for (const char* instance : {"croc1", "CSewB_2"}) {
    SCOPED_TRACE(instance);
    const bool sewer = std::string(instance) == "CSewB_2";
    auto& crocodile = dynamic_cast<Crocodile&>(Make("crocodile", instance));
    EXPECT_EQ(crocodile.sewer, sewer);
    crocodile.SetRotate(ni::RotationY(0.5f));
    crocodile.body->halfExtents = {3.0f, 2.0f, 1.0f};
    // Ripples of the previous crocodile may still be in the list, so the checks below count from
    // here and not from zero.
    const std::size_t before = RipplesOf(*rippleDef).size();

    // The body's velocity is carried once and spent; the first frame counts the timer down.
    const ni::NiPoint3 start = crocodile.GetTranslate();
    crocodile.body->velocity = {6.0f, 0.0f, -12.0f};
    Tick(crocodile);
    // A tick is 1/60 s (0.95 s is 57 of them), so the expected shift is 0.1 along x and -0.2 along
    // z.
    const ni::NiPoint3 carried = crocodile.GetTranslate() - start;
    EXPECT_NEAR(carried.x, 6.0f * TickLength, 1e-5f);
    EXPECT_NEAR(carried.z, -12.0f * TickLength, 1e-5f);
    EXPECT_EQ(crocodile.body->velocity, (ni::NiPoint3{}));
    EXPECT_EQ(RipplesOf(*rippleDef).size(), before);

    // Then one ripple 4 ahead along the heading, as wide as the body turned across it.
    Tick(crocodile);
    std::vector<Ripple*> ripples = RipplesOf(*rippleDef);
    ASSERT_EQ(ripples.size(), before + 1);
    Ripple& ripple = *ripples.back();
    const ni::NiMatrix3& r = crocodile.rotation;
    // The heading is the rotation's first column. At 0.5 rad, 4 units along it are about 3.51 in x
    // and 1.92 in size in z; the 0.75 is a fixed lift. The velocity is already spent, so the
    // second tick has not moved the crocodile.
    const ni::NiPoint3 ahead = crocodile.GetTranslate() + ni::NiPoint3{4.0f * r.m[0][0], 0.75f, 4.0f * r.m[2][0]};
    const ni::NiPoint3 at = ripple.GetTranslate();
    EXPECT_NEAR(at.x, ahead.x, 1e-4f);
    EXPECT_NEAR(at.y, ahead.y, 1e-4f);
    EXPECT_NEAR(at.z, ahead.z, 1e-4f);
    const ni::NiMatrix3 expected = sewer ? r * quarter : r;
    const ni::NiMatrix3 turned = ripple.GetRotate();
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(turned.m[i][j], expected.m[i][j], 1e-5f) << i << j;
    }
    // The extents are crossed: the ripple's x comes from the body's z extent of 1 and its z from
    // the x extent of 3. The start is 1.1 times those, 1.1 and 3.3, and the end 4.1 times, 4.1 and
    // 12.3.
    EXPECT_FLOAT_EQ(ripple.HalfX, 1.1f);
    EXPECT_FLOAT_EQ(ripple.HalfZ, 3.3f);
    EXPECT_FLOAT_EQ(ripple.FinalX, 4.1f);
    EXPECT_FLOAT_EQ(ripple.FinalZ, 12.3f);
    EXPECT_FLOAT_EQ(crocodile.rippleTimer, 0.95f);

    // None for the next 0.95 s, then the next one.
    int frames = 0;
    // The cap of 120 frames ends the loop if no second ripple ever comes; the upper bound below
    // then fails.
    while (RipplesOf(*rippleDef).size() == before + 1 && frames < 120) {
      Tick(crocodile);
      ++frames;
    }
    // 57 frames spend the 0.95 s (to within rounding); the frame that finds it run out spawns.
    EXPECT_GE(frames, 58);
    EXPECT_LE(frames, 59);
  }
}

TEST_F(WaterKindsTest, WhileItsStepOnPlaysTheCrocodileMakesNoRipples) {
  RippleDef* rippleDef = CreateRippleDef(world.level, "RippleCroc", "missing.tga", 0.0f);
  ASSERT_NE(rippleDef, nullptr);
  rippleDef->Texture = ni::NiNew<ni::NiSourceTexture>();
  auto& crocodile = dynamic_cast<Crocodile&>(Make("crocodile", nullptr, {}, {"step_on"}));
  Tick(crocodile);  // its ripple timer runs out: the next free tick lays one
  ASSERT_TRUE(RipplesOf(*rippleDef).empty());
  Player& player = world.AddPlayer();
  player.SetTranslate(crocodile.GetTranslate() + ni::NiPoint3{0.0f, 1.0f, 0.0f});
  crocodile.ApplyMovement({}, ni::NiMatrix3());
  ASSERT_TRUE(crocodile.stepOnPlaying);
  // The test sets the finished flag itself, here and further down, to decide when the sequence
  // ends.
  crocodile.finished = false;
  const float cooldown = crocodile.stepOnCooldown;
  Tick(crocodile);
  EXPECT_TRUE(RipplesOf(*rippleDef).empty());
  EXPECT_FLOAT_EQ(crocodile.stepOnCooldown, cooldown) << "the cooldown waits for the sequence";
  crocodile.finished = true;
  Tick(crocodile);
  EXPECT_FALSE(crocodile.stepOnPlaying);
  EXPECT_FLOAT_EQ(crocodile.stepOnCooldown, 2.5f);
  // The tick that sees the sequence finished does three things: it clears stepOnPlaying, leaves
  // the cooldown at its full 2.5 and lays the ripple that was due. Only the following tick starts
  // to count the cooldown down.
  EXPECT_EQ(RipplesOf(*rippleDef).size(), 1u) << "the sequence over, the rippling goes on";
  Tick(crocodile);
  EXPECT_FLOAT_EQ(crocodile.stepOnCooldown, 2.5f - TickLength);
}

TEST_F(WaterKindsTest, ThePlantGrabsThePlayerOnlyAtItsMoveBeginWithinFive) {
  Player& player = world.AddPlayer();
  struct Case {
    const char* key;
    float distance;
    bool alive;
    bool grabs;
  };
  // The key is matched without regard to case, and the distance must be under 5: 4.9 grabs and
  // exactly 5.0 does not.
  const Case cases[] = {{"morph:move_begin", 4.9f, true, true},
                        {"MORPH:Move_Begin", 1.0f, true, true},
                        {"morph:move_begin", 5.0f, true, false},
                        {"morph:move_begin", 2.0f, false, false},
                        {"morph:chomp", 2.0f, true, false},
                        {"morph:switch_to_small", 2.0f, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " at " << c.distance);
    GenericNpc& plant = Make("carnivorous_plant", nullptr, {"Krosso_PIN"});
    player.health = c.alive ? 100.0f : 0.0f;
    player.SetTranslate(plant.GetTranslate() + ni::NiPoint3{c.distance, 0.0f, 0.0f});
    plant.OnAnimationEvent(0.0f, c.key);
    EXPECT_EQ(player.GetGrabber() == &plant, c.grabs);
    if (c.grabs) {
      // The small switch keeps the hold and leaves grabSync set; only the switch back to normal
      // releases the player.
      plant.OnAnimationEvent(0.0f, "morph:switch_to_small");
      EXPECT_NE(player.grabSync, 0);
      plant.OnAnimationEvent(0.0f, "morph:switch_to_normal");
      EXPECT_EQ(player.GetGrabber(), nullptr) << "spat out";
    }
    // An EXPECT does not stop the loop, so a grab left over from a failed case is released here
    // before it can disturb the next one.
    if (player.GetGrabber() != nullptr) player.ReleaseGrab(true);
  }
}

// A plant killed (a blast) with the Player in its mouth never comes to its spitting key: its
// death lets the Player go, with the controls back.
TEST_F(WaterKindsTest, APlantKilledWhileItHoldsThePlayerLetsGo) {
  Player& player = world.AddPlayer();
  GenericNpc& plant = Make("carnivorous_plant", nullptr, {"Krosso_PIN"});
  player.SetTranslate(plant.GetTranslate() + ni::NiPoint3{2.0f, 0.0f, 0.0f});
  plant.OnAnimationEvent(0.0f, "morph:move_begin");
  ASSERT_EQ(player.GetGrabber(), &plant);
  ASSERT_FALSE(player.controllable);
  // Damage equal to the remaining health kills without an attacker. The release may come as late
  // as the tick that follows, so it is checked only after that.
  plant.TakeDamage(plant.health, nullptr);
  Tick(plant);
  EXPECT_EQ(player.GetGrabber(), nullptr);
  EXPECT_TRUE(player.controllable);
  EXPECT_NE(player.Node->GetParent(), FindObjectByName(plant.model.Get(), "Krosso_PIN")) << "out of its mouth";
}

TEST_F(WaterKindsTest, TheChickenWalkerIsSolidAndNeverKnockedBack) {
  GenericNpc& walker = Make("chickenwalker");
  ASSERT_NE(dynamic_cast<ChickenWalkerNpc*>(&walker), nullptr);
  // The two flags are checked as a pair: the model collides, and the walker's own body leaves that
  // model out.
  EXPECT_TRUE(walker.hasModelCollision);
  EXPECT_TRUE(walker.body->excludeOwnerModel);
  EXPECT_FALSE(walker.CanBeHit());
  EXPECT_EQ(walker.characterType, 10u);
}

}  // namespace
}  // namespace zov::game

/*
 * Checks the special behaviour of the beast kinds: the warthog's charge, the rock monster's death,
 * the turdman's effect, the big turd man's grab and the owl that stays put. Beasts are spawned
 * through Make, put into a state by setting their fields directly, and then driven by Tick, an
 * animation event or ApplyMovement. The grab tests share one player across their cases, so a hold
 * left by one case must be released before the next.
 */
#include "npcs/BeastKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "tests/npcs/NpcTestKit.h"
#include "tests/world/PhysicsTestScene.h"
#include "world/DefScene.h"

namespace zov::game {
namespace {

using test::NpcAnimation;
using test::NpcWorld;

// Records where its effects are spawned and spawns nothing.
class BeastEffectDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "BeastEffectDef"; }
  // Returns null, so the code that spawns the effect has no object to work with and the recorded
  // position and direction are the only trace.
  GameObject* SpawnEffect(LevelData&, const ni::NiPoint3& position, const ni::NiPoint3& direction) override {
    spawned.push_back({position, direction});
    return nullptr;
  }
  struct Spawned {
    ni::NiPoint3 position, direction;
  };
  // Grows with each spawn until a test clears it.
  std::vector<Spawned> spawned;
};

std::vector<NpcAnimation> BeastAnimations() {
  std::vector<NpcAnimation> list = test::StandardAnimations();
  // These come on top of the standard set because the tests below play or expect them, such as 62
  // for the grab, 61 for the swipe, 104 for the stumble and 79 and 80 for deaths.
  for (int index : {61, 62, 78, 79, 80, 104}) list.push_back({index});
  return list;
}

struct BeastKindsTest : ::testing::Test {
  // The def and the archive are built from the same list, so both agree on which animations exist.
  // The def name and the instance together decide the class: "turdman" with "t:2" gives a
  // TurdManBig.
  GenericNpc& Make(const char* defName, const char* instance = nullptr, const ni::NiPoint3& at = {}) {
    GenericNPCDef& def =
        world.Def(defName, BeastAnimations(), test::KindArchive("Npc_ROOTBONE:Animation (Translational)", BeastAnimations()));
    return world.Spawn(def, instance, at);
  }
  void Tick(GenericNpc& npc) {
    // Set again before each step, so a tick does not depend on what the previous one left in the
    // flag.
    npc.animationUpdated = true;
    npc.UpdateAnimation(TickLength);
  }
  // The node a grabbing beast holds the player at.
  static ni::NiNode* Tip(GenericNpc& npc) {
    // Gives null when the object found is not a node.
    return dynamic_cast<ni::NiNode*>(FindObjectByName(npc.model.Get(), "tip"));
  }

  NpcWorld world;
};

TEST_F(BeastKindsTest, AChargingWarthogBurstsOnThePlayerButNotOnACrate) {
  world.AddPhysics();
  Player& player = world.AddPlayer({30.0f, 0.0f, 0.0f});
  phys::CharBody crate(1.0f, 1.0f, 1.0f, world.level.PhysicRef.get());
  struct Case {
    const char* what;
    phys::PhysObject* touched;
    int ticks;  // of charging before it bursts; 0: still charging after 2 s
  };
  // The last case is the timer running out: 2 s are 120 ticks here, so the 20 s of chargeTimer
  // make 1200.
  const Case cases[] = {{"a crate", &crate, 0}, {"the player", player.body.get(), 1}, {"nothing", nullptr, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& warthog = dynamic_cast<Warthog&>(Make("warthog"));
    // One request starts the charge, and the tick that starts it also clears the request.
    warthog.attackRequest0 = true;
    Tick(warthog);
    ASSERT_TRUE(warthog.charging);
    EXPECT_FLOAT_EQ(warthog.chargeTimer, 20.0f);
    EXPECT_FALSE(warthog.attackRequest0);
    if (c.touched != nullptr) {
      // The contact is written in by hand, flag and body together, so no real collision is needed;
      // the player stands 30 units away.
      warthog.body->contactFlags = phys::kCharTouchedBody;
      warthog.body->lastContact = c.touched;
    }
    int ticks = 0;
    // The crate case runs its full 120 ticks. The others may run 5 past the expected tick, so a
    // late burst shows up as a wrong count instead of an endless loop.
    for (; ticks < (c.ticks == 0 ? 120 : c.ticks + 5) && warthog.charging; ++ticks) Tick(warthog);
    if (c.ticks == 0) {
      EXPECT_TRUE(warthog.charging);
      EXPECT_GT(warthog.health, 0.0f);
      continue;
    }
    EXPECT_NEAR(ticks, c.ticks, 1);
    EXPECT_FALSE(warthog.charging);
    EXPECT_LE(warthog.health, 0.0f) << "it bursts through its own damage";
    EXPECT_NE(warthog.model->flags & ni::NiAVObject::kAppCulled, 0) << "and its model goes";
  }
}

TEST_F(BeastKindsTest, ADeadRockMonsterDrawsEveryFrameEvenWithoutDeathAnimations) {
  struct Case {
    std::int32_t deathCount;
    bool plays77;
  };
  for (const Case& c : {Case{0, false}, Case{1, true}}) {
    SCOPED_TRACE(c.deathCount);
    GenericNpc& rock = Make("rockmonster");
    ASSERT_NE(dynamic_cast<RockMonster*>(&rock), nullptr);
    rock.NpcDef().deathCount = c.deathCount;
    // With both values at zero there is no drop in health for the tick to notice, so this covers a
    // beast already dead and not the moment of dying.
    rock.health = rock.previousHealth = 0.0f;
    for (int frame = 0; frame < 3; ++frame) {
      // Finds the generator's state after exactly one draw, then seeds it the same way and ticks.
      // Equal states mean the tick drew once, no more and no less. Seeding anew per frame keeps
      // the frames independent.
      SeedRandom(99);
      Random();
      const std::uint32_t oneDraw = RandomState();
      SeedRandom(99);
      Tick(rock);
      // The draw count is compared only for the def without death animations; with one, the check
      // is that 77 plays.
      if (!c.plays77) {
        EXPECT_EQ(RandomState(), oneDraw) << "frame " << frame;
      }
    }
    EXPECT_EQ(rock.IsAnimationPlaying(77), c.plays77);
  }
}

TEST_F(BeastKindsTest, ATurdmanFartsOnEveryFrameOfEveryFifthSecond) {
  // The library owns the def, and the plain pointer is kept to read what was recorded.
  auto* fart = static_cast<BeastEffectDef*>(world.library.Add(std::make_unique<BeastEffectDef>("effect_fart")));
  GenericNpc& turdman = Make("turdman");
  ASSERT_NE(dynamic_cast<Turdman*>(&turdman), nullptr);
  // The turn gives the backward direction both an x and a z part, so a mix-up of axes or signs
  // would show.
  turdman.SetRotate(ni::RotationY(0.5f));
  struct Case {
    float clock;
    bool farts;
  };
  // The whole second counts: 5.98 is still second 5 and 14.9 is second 14. Second 0 is left out
  // although 5 divides it. At 4.99 a step of 1/60 would pass 5, so the clock must be read before
  // any such step is added.
  for (const Case& c : {Case{0.0f, false}, Case{4.99f, false}, Case{5.0f, true}, Case{5.98f, true}, Case{6.0f, false},
                        Case{10.5f, true}, Case{14.9f, false}, Case{15.0f, true}}) {
    SCOPED_TRACE(c.clock);
    fart->spawned.clear();
    turdman.clock = c.clock;
    Tick(turdman);
    ASSERT_EQ(fart->spawned.size(), c.farts ? 1u : 0u);
    if (!c.farts) continue;
    // The first column of a rotation is the forward direction, so its negative points behind the
    // beast. The effect belongs 3 units that way and 2 below the target point.
    const ni::NiPoint3 back = ni::RotationY(0.5f).GetColumn(0) * -1.0f;
    const ni::NiPoint3 expected = turdman.GetTargetPoint() + back * 3.0f - ni::NiPoint3{0.0f, 2.0f, 0.0f};
    EXPECT_NEAR(fart->spawned[0].position.x, expected.x, 1e-4f);
    EXPECT_NEAR(fart->spawned[0].position.y, expected.y, 1e-4f);
    EXPECT_NEAR(fart->spawned[0].position.z, expected.z, 1e-4f);
    EXPECT_NEAR(fart->spawned[0].direction.x, back.x, 1e-6f);
    EXPECT_NEAR(fart->spawned[0].direction.z, back.z, 1e-6f);
  }
}

TEST_F(BeastKindsTest, TheBigTurdManGrabsOnlyWithinReachInFrontAndInSight) {
  // Declared before the scene, so it is destroyed after it.
  phys::testing::QueryStateGuard guard;
  // A wall across x = 6, from z = 4 to 10: between the two only when the player stands there.
  fixtures::PhysicsSceneBuilder builder;
  // The beast stands at the origin. Its line to a player at (10, 0, 7) passes x = 6 at z = 4.2,
  // inside the block, while a player at z = 0 is seen past it. That player is about 12.2 away,
  // nearer than the 14.5 of the "too far" case, so distance is not what refuses the grab.
  builder.AddBlock({5.5f, 0.0f, 4.0f}, {6.5f, 20.0f, 10.0f});
  phys::testing::PhysicsTestScene scene = phys::testing::LoadPhysicsScene(builder);
  Player& player = world.AddPlayer();
  struct Case {
    const char* what;
    ni::NiPoint3 offset;  // of the player's foot from the turd man's
    bool heldElsewhere;
    bool grabs;
  };
  const Case cases[] = {{"in front", {10.0f, 0.0f, 0.0f}, false, true},
                        {"too far", {14.5f, 0.0f, 0.0f}, false, false},
                        {"behind", {-10.0f, 0.0f, 0.0f}, false, false},
                        {"through a wall", {10.0f, 0.0f, 7.0f}, false, false},
                        {"above its own height", {6.0f, 12.0f, 0.0f}, false, false},
                        {"held by another", {10.0f, 0.0f, 0.0f}, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cast to a reference throws if the spawned beast is of another class, so a wrong kind
    // fails here at once.
    auto& big = dynamic_cast<TurdManBig&>(Make("turdman", "t:2"));
    auto& other = Make("turdman", "t:2", {-50.0f, 0.0f, 0.0f});
    big.grabMissed = false;  // as a grab that caught leaves it
    player.health = 100.0f;
    player.SetTranslate(big.GetTranslate() + c.offset);
    if (c.heldElsewhere) {
      player.AttachToGrabber(&other, Tip(other));
      ASSERT_EQ(player.GetGrabber(), &other);
    }
    // This event is the moment of the grab: it either attaches the player or sets grabMissed. The
    // flag was cleared above, so true can only come from this attempt.
    big.OnAnimationEvent(0.0f, "morph:move_begin");
    EXPECT_EQ(player.GetGrabber() == &big, c.grabs);
    EXPECT_EQ(big.grabMissed, !c.grabs);
    if (c.grabs) {
      // The later events act on the player being held: a shake costs 1.78 health and the putdown
      // lets go.
      big.OnAnimationEvent(0.0f, "morph:shake");
      EXPECT_FLOAT_EQ(player.health, 100.0f - 1.78f);
      big.OnAnimationEvent(0.0f, "morph:putdown");
      EXPECT_EQ(player.GetGrabber(), nullptr);
    }
    // In the "held by another" case the player still hangs on the other beast, which would spoil
    // the next case.
    if (player.GetGrabber() != nullptr) player.ReleaseGrab(true);
  }
}

TEST_F(BeastKindsTest, AMissedGrabTurnsIntoTheStumble) {
  GenericNpc& big = Make("turdman", "t:2");
  auto& turdManBig = dynamic_cast<TurdManBig&>(big);
  big.PlayOnce(62);
  turdManBig.grabMissed = true;  // as a grab that missed leaves it
  Tick(big);
  // The tick swaps the grab for the stumble and uses up the flag, so one miss gives one stumble.
  EXPECT_TRUE(big.IsAnimationPlaying(104));
  EXPECT_FALSE(turdManBig.grabMissed);
}

TEST_F(BeastKindsTest, DeathAndSwipeAnimationsHoldTheBeastInPlace) {
  struct Case {
    const char* def;
    const char* instance;
    int animation;
    bool holds;
    bool falls;  // the death hold: no fall while it plays, a hard one after
  };
  // Holding and falling are separate: animation 61 of the big turd man stops its turning but
  // leaves velocity and gravity alone, while for the rock monster 61 does neither.
  const Case cases[] = {{"rockmonster", nullptr, 79, true, true}, {"rockmonster", nullptr, 80, true, true},
                        {"rockmonster", nullptr, 61, false, false}, {"turdman", nullptr, 80, true, true},
                        {"turdman", "t:2", 79, true, true},         {"turdman", "t:2", 61, true, false}};
  const ni::NiMatrix3 turn = ni::RotationY(1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.def) + (c.instance ? c.instance : "") + " " + std::to_string(c.animation));
    GenericNpc& beast = Make(c.def, c.instance);
    beast.PlayOnce(c.animation);
    ASSERT_TRUE(beast.IsAnimationPlaying(c.animation));
    beast.finished = false;
    // Both start away from zero, so a hold that clears them can be told from one that leaves them.
    beast.body->velocity = {0.0f, 7.0f, 0.0f};
    beast.body->gravity = {0.0f, -100.0f, 0.0f};  // the kinds' falling gravity
    beast.ApplyMovement({5.0f, 3.0f, 5.0f}, turn);
    // A held beast keeps the unturned rotation it was spawned with, whatever rotation is passed
    // in.
    EXPECT_EQ(beast.rotation, c.holds ? ni::NiMatrix3() : turn);
    EXPECT_EQ(beast.body->velocity.y, c.falls ? 0.0f : 7.0f);
    EXPECT_EQ(beast.body->gravity.y, c.falls ? 0.0f : -100.0f);

    // Once it has played out the beast turns again, and a dead one drops hard.
    beast.finished = true;
    // For the death animations gravity was zero until now, so -100 has to be put back by this
    // call. For the others it was never changed.
    beast.ApplyMovement({}, turn);
    EXPECT_EQ(beast.rotation, turn);
    EXPECT_EQ(beast.body->gravity.y, -100.0f) << "a dead one drops hard, the others keep theirs";
  }
}

TEST_F(BeastKindsTest, TheBigTurdManGrabsWhatItCanReachAndSwipesAtTheRest) {
  Player& player = world.AddPlayer();
  struct Case {
    const char* what;
    ni::NiPoint3 offset;  // of the player's foot from the turd man's
    float health;
    bool heldElsewhere;
    bool levelHasPlayer;
    int chosen;
  };
  // The swipe, 61, is for a living player who cannot be grabbed. At (5, 0, 6) he is only about 7.8
  // away but some 50 degrees off the forward axis. With a dead player or none, the grab animation
  // 62 plays even at 30 units.
  const Case cases[] = {{"in reach in front", {10.0f, 0.0f, 0.0f}, 100.0f, false, true, 62},
                        {"too far", {14.5f, 0.0f, 0.0f}, 100.0f, false, true, 61},
                        {"to the side", {5.0f, 0.0f, 6.0f}, 100.0f, false, true, 61},
                        {"behind", {-10.0f, 0.0f, 0.0f}, 100.0f, false, true, 61},
                        {"held by another", {10.0f, 0.0f, 0.0f}, 100.0f, true, true, 61},
                        {"dead", {30.0f, 0.0f, 0.0f}, 0.0f, false, true, 62},
                        {"no player", {30.0f, 0.0f, 0.0f}, 100.0f, false, false, 62}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& big = dynamic_cast<TurdManBig&>(Make("turdman", "t:2"));
    GenericNpc& other = Make("turdman", "t:2", {-50.0f, 0.0f, 0.0f});
    player.health = c.health;
    player.SetTranslate(big.GetTranslate() + c.offset);
    if (c.heldElsewhere) player.AttachToGrabber(&other, Tip(other));
    // Only the level's pointer is taken away. It is put back right after the tick, as the
    // remaining cases and the release need the player.
    if (!c.levelHasPlayer) world.level.Player = nullptr;
    big.grabMissed = true;  // as a grab that missed leaves it
    // The request makes the next tick choose an attack, which is counted and stamped with the
    // clock, 3.5 here.
    big.gestureRequestA = true;
    big.clock = 3.5f;
    Tick(big);
    world.level.Player = &player;
    EXPECT_TRUE(big.IsAnimationPlaying(c.chosen));
    EXPECT_FALSE(big.IsAnimationPlaying(c.chosen == 62 ? 61 : 62));
    EXPECT_EQ(big.primaryAttackCount, 1);
    EXPECT_FLOAT_EQ(big.lastAttackTime, 3.5f);
    // The miss is cleared only for a grab with a living player to catch. After a swipe, or a grab
    // played at nobody, the flag set above is still true.
    EXPECT_EQ(big.grabMissed, !(c.chosen == 62 && c.levelHasPlayer && c.health > 0.0f))
        << "only a grab it can make clears the last miss";
    if (player.GetGrabber() != nullptr) player.ReleaseGrab(true);
  }
}

TEST_F(BeastKindsTest, TheBigTurdManLetsGoOfThePlayerWhenItDies) {
  Player& player = world.AddPlayer({10.0f, 0.0f, 0.0f});
  auto& big = dynamic_cast<TurdManBig&>(Make("turdman", "t:2"));
  GenericNpc& other = Make("turdman", "t:2", {-50.0f, 0.0f, 0.0f});

  player.AttachToGrabber(&big, Tip(big));
  ASSERT_EQ(player.GetGrabber(), &big);
  // Health is set directly, so the next tick is the one that notices the death. It must start
  // animation 79 and free the player at once.
  big.health = 0.0f;
  Tick(big);
  EXPECT_TRUE(big.IsAnimationPlaying(79));
  EXPECT_EQ(player.GetGrabber(), nullptr);
  EXPECT_TRUE(player.controllable) << "released, not just forgotten";

  // A dying one leaves a player that another holds where it is.
  auto& second = dynamic_cast<TurdManBig&>(Make("turdman", "t:2"));
  // The dying beast must compare the grabber with itself: releasing whenever the player is held
  // would pull him from the other one.
  player.AttachToGrabber(&other, Tip(other));
  ASSERT_EQ(player.GetGrabber(), &other);
  second.health = 0.0f;
  Tick(second);
  EXPECT_TRUE(second.IsAnimationPlaying(79));
  EXPECT_EQ(player.GetGrabber(), &other);
  player.ReleaseGrab(true);
}

TEST_F(BeastKindsTest, AnOwlTurnsButNeverMoves) {
  auto& owl = dynamic_cast<Owl&>(Make("owl"));
  // A velocity other than zero shows that the owl leaves it as it is, neither applying the
  // requested movement nor stopping the body. The rotation is still taken over.
  owl.body->velocity = {1.0f, 2.0f, 3.0f};
  owl.ApplyMovement({10.0f, 0.0f, 10.0f}, ni::RotationY(1.0f));
  EXPECT_EQ(owl.body->velocity, (ni::NiPoint3{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(owl.body->gravity, (ni::NiPoint3{}));
  EXPECT_EQ(owl.rotation, ni::RotationY(1.0f));
}

}  // namespace
}  // namespace zov::game

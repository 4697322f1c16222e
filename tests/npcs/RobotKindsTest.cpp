/*
 * Checks how SpinBot, Junkbot and Junkbot2 react to hits, requests and movement, driving them by
 * hand without a running level. The fixture's Make builds a definition with the animations, named
 * sequences and sounds these robots use and spawns a bot from it. A test then sets the bot's
 * request fields, health or clock, calls Tick to let UpdateAnimation choose what plays, and reads
 * the result from the playing animation, the sound log or the recorded explosions. Movement is
 * checked apart from that, by calling ApplyMovement and reading the body's velocity.
 */
#include <gtest/gtest.h>

#include <memory>

#include "base/GameGlobals.h"
#include "npcs/NpcShots.h"
#include "tests/npcs/WarMachineTestKit.h"

namespace zov::game {
namespace {

using test::NpcAnimation;
using test::NpcWorld;
using test::PlayedAnimation;

std::vector<NpcAnimation> RobotAnimations() {
  std::vector<NpcAnimation> list = test::StandardAnimations();
  // Added to the standard set: 196 and 207 are the SpinBot's frozen and spin loops, 193 and 202
  // the Junkbot's swing and alert idle, and 197 to 200 with 203 to 205 belong to Junkbot2's jump.
  // An index a test expects to see playing has to be in this archive.
  for (int index : {193, 196, 197, 198, 199, 200, 202, 203, 204, 205, 207}) list.push_back({index});
  return list;
}

struct RobotKindsTest : ::testing::Test {
  // The instance name matters as well as the definition: for "junkbot", a name ending in ":2"
  // yields a Junkbot2 and a plain name a Junkbot.
  GenericNpc& Make(const char* defName, const char* instance = nullptr) {
    GenericNPCDef& def = world.Def(defName, RobotAnimations(),
                                  test::WarMachineArchive(RobotAnimations(),
                                                          {{"flip"}, {"flip_back"}, {"active"}, {"go_active"}},
                                                          {"Spikes", "blades", "bodyShape", "head"}));
    // Sample numbers are the event plus 1000, so a test can tell from the sound log which event
    // fired: 1113 is event 113, the spin loop.
    for (int event : {0, 2, 10, 11, 113}) def.AddSoundEvent(static_cast<std::uint32_t>(1000 + event), event);
    return world.Spawn(def, instance);
  }
  // Raises animationUpdated before the update and does not advance npc.clock itself, so a test
  // that depends on elapsed time sets the clock on its own.
  void Tick(GenericNpc& npc) {
    npc.animationUpdated = true;
    npc.UpdateAnimation(TickLength);
  }

  NpcWorld world;
};

// Only the player hurts a SpinBot: 184 flips it while it spins, 210 and 211 kill it while it
// lies flipped (whatever its health), and nothing else does anything.
TEST_F(RobotKindsTest, SpinBotHitRulesAndTheFlippedKill) {
  Player& player = world.AddPlayer({20.0f, 0.0f, 0.0f});
  // A yaw other than zero, so that the flip check below can tell the player's facing from the
  // bot's own.
  player.SetRotate(RotationY(0.4f));
  GenericNpc& grunt = Make("grunt");
  enum class State { kSpinning, kActive, kFlipped };
  struct Case {
    const char* name;
    State state;
    int attackerAnimation;
    bool byPlayer;
    bool attacker = true;
    bool flips = false;
    bool dies = false;
  };
  const Case cases[] = {
      {"a shot without shooter", State::kSpinning, -1, false, false},
      {"the player's 184 while spinning", State::kSpinning, 184, true, true, true},
      {"the player's 210 while spinning", State::kSpinning, 210, true},
      {"the player's 184 while active", State::kActive, 184, true},
      {"an NPC's 184 while spinning", State::kSpinning, 184, false},
      {"the player's 210 while flipped", State::kFlipped, 210, true, true, false, true},
      {"the player's 211 while flipped", State::kFlipped, 211, true, true, false, true},
      {"the player's punch while flipped", State::kFlipped, 47, true},
      {"an NPC's 210 while flipped", State::kFlipped, 210, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& bot = static_cast<SpinBot&>(Make("spinbot"));
    // Far above the 10 damage dealt below, so a death can only come from the flipped kill rule and
    // not from the amount.
    bot.health = 500.0f;
    world.sound.playing = true;
    // Any nonzero handle will do; it makes the reset to 0 on a flip visible.
    bot.kindVoice = 77;
    // The active state plays neither of these, which leaves the bot outside both its spin and its
    // flip.
    if (c.state == State::kSpinning) bot.PlayLooping(207);
    if (c.state == State::kFlipped) bot.PlayAnimation(bot.FindSequence("flip"), true, false, true, 0.0f);
    Character& attacker = c.byPlayer ? static_cast<Character&>(player) : grunt;
    // Held until the end of the case, so the attacker is still in its animation when TakeDamage
    // looks at it.
    std::unique_ptr<PlayedAnimation> playing;
    if (c.attackerAnimation >= 0) playing = std::make_unique<PlayedAnimation>(attacker, c.attackerAnimation);
    bot.TakeDamage(10.0f, c.attacker ? &attacker : nullptr);
    EXPECT_EQ(bot.flipRequest, c.flips);
    EXPECT_EQ(bot.health <= 0.0f, c.dies);
    if (!c.dies) {
      EXPECT_FLOAT_EQ(bot.health, 500.0f) << "the amount never counts";
    }
    // Any hit by the player on a flipped bot raises this, including the punch (47) that does not
    // kill; an NPC's 210 leaves it down.
    EXPECT_EQ(bot.hitWhileFlipped, c.state == State::kFlipped && c.byPlayer);
    if (c.flips) {
      EXPECT_FLOAT_EQ(bot.flipTimer, 3.0f);
      EXPECT_EQ(bot.kindVoice, 0u) << "the spin sound stops";
      // The flipped bot takes its facing from the player, turned by a fixed angle: both turns are
      // about Y, so here they add up to 0.4 + 1.57285 = 1.97285 radians.
      const ni::NiMatrix3 expected = RotationY(0.4f) * RotationY(1.57285f);
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(bot.rotation.m[i][j], expected.m[i][j], 1e-6f);
      }
    }
    world.sound.playing = false;
  }
}

// The flip: "flip" plays, the 3 s run only while nobody hits it, movement is locked, then
// "flip_back" and back to the active loop.
TEST_F(RobotKindsTest, SpinBotFlipsLiesThreeSecondsAndFlipsBack) {
  auto& bot = static_cast<SpinBot&>(Make("spinbot"));
  // Needed for the "go_active" at the end: while unalerted is set, the bot goes to its 207 loop
  // instead.
  bot.unalerted = false;
  bot.flipRequest = true;  // a punch during its spin asks for the flip and its 3 s
  bot.flipTimer = 3.0f;
  Tick(bot);
  EXPECT_TRUE(bot.IsSequencePlaying("flip"));
  EXPECT_FALSE(bot.flipRequest);
  test::FinishAnimation(bot);
  bot.hitWhileFlipped = true;  // a punch while it lies flipped
  Tick(bot);
  EXPECT_FLOAT_EQ(bot.flipTimer, 3.0f) << "a hit holds the timer";
  // Cleared first, so that a velocity of 0 afterwards shows the movement call was held back.
  bot.body->velocity = {};
  bot.ApplyMovement({5.0f, 0.0f, 0.0f}, RotationY(1.0f));
  EXPECT_FALSE(bot.hitWhileFlipped) << "every movement call clears it";
  EXPECT_FLOAT_EQ(bot.body->velocity.x, 0.0f) << "locked while flipped";
  int ticks = 0;
  // The hit flag was cleared by the movement call above, so the timer now runs down from its full
  // 3 s. The limit of 200 ends the loop if "flip_back" never comes.
  while (!bot.IsSequencePlaying("flip_back") && ticks < 200) {
    Tick(bot);
    ++ticks;
  }
  EXPECT_NEAR(ticks * TickLength, 3.0f, TickLength + 1e-4f);
  EXPECT_FLOAT_EQ(bot.flipTimer, 0.0f);
  test::FinishAnimation(bot);
  Tick(bot);
  EXPECT_TRUE(bot.IsSequencePlaying("go_active"));
  bot.ApplyMovement({5.0f, 0.0f, 0.0f}, RotationY(1.0f));
  EXPECT_FLOAT_EQ(bot.body->velocity.x, 5.0f) << "moves again";
}

// With unalerted set the bot loops 207 and starts event 113 once. The fake sound's playing flag is
// raised before the second tick, so the bot finds its voice still sounding and keeps it; at zero
// health it changes to 77 and lets the voice go.
TEST_F(RobotKindsTest, SpinBotSpinsWithItsLoopWhilePausedAndDiesIn77) {
  world.sound.playing = false;
  auto& bot = static_cast<SpinBot&>(Make("spinbot"));
  bot.unalerted = true;
  Tick(bot);
  EXPECT_TRUE(bot.IsAnimationPlaying(207));
  EXPECT_EQ(test::SoundStarts(world.sound, 1113), 1);
  world.sound.playing = true;
  Tick(bot);
  EXPECT_EQ(test::SoundStarts(world.sound, 1113), 1) << "the playing loop is not started again";
  bot.health = 0.0f;
  Tick(bot);
  EXPECT_TRUE(bot.IsAnimationPlaying(77));
  EXPECT_EQ(bot.kindVoice, 0u);
  world.sound.playing = false;
}

// Frozen or paused, the SpinBot's loop takes over at once, also from a one-shot that may not
// be interrupted.
TEST_F(RobotKindsTest, SpinBotsFrozenAndSpinLoopsReplaceAOneShotAtOnce) {
  struct Case {
    const char* name;
    void (*arm)(SpinBot&);
    int loop;
  };
  for (const Case& c : {Case{"frozen", [](SpinBot& b) { b.SetFrozen(true); }, 196},
                        Case{"paused", [](SpinBot& b) { b.unalerted = true; }, 207}}) {
    SCOPED_TRACE(c.name);
    auto& bot = static_cast<SpinBot&>(Make("spinbot"));
    bot.unalerted = false;
    Tick(bot);
    ASSERT_TRUE(bot.IsSequencePlaying("go_active"));
    // Confirms the one-shot really is uninterruptible, since otherwise the replacement below would
    // prove nothing.
    ASSERT_FALSE(bot.interruptible);
    c.arm(bot);
    Tick(bot);
    EXPECT_TRUE(bot.IsAnimationPlaying(c.loop));
    EXPECT_FALSE(bot.IsSequencePlaying("go_active"));
  }
}

// Only the explode key sets off an explosion, and it is asked for under the bot's instance name,
// here "spin7".
TEST_F(RobotKindsTest, SpinBotsExplodeKeyBlowsUpAtItsName) {
  test::ExplosionPlaces& explosions = world.RecordExplosions();
  GenericNpc& bot = Make("spinbot", "spin7");
  bot.OnAnimationEvent(0.0f, "morph:other");
  EXPECT_EQ(explosions.Total(), 0);
  bot.OnAnimationEvent(0.0f, "Morph:Explode");
  EXPECT_EQ(explosions.asked, (std::map<std::string, int>{{"spin7", 1}}));
}

// Damage that reaches a dead Junkbot is not ignored: a blow at least its (non-positive)
// health bursts it in the air again.
TEST_F(RobotKindsTest, ADeadJunkbotExplodesAgain) {
  test::ExplosionPlaces& explosions = world.RecordExplosions();
  for (const char* instance : {"junk", "junk:2"}) {
    SCOPED_TRACE(instance);
    explosions.asked.clear();
    GenericNpc& bot = Make("junkbot", instance);
    bot.health = 10.0f;
    struct Step {
      float amount;
      float health;
      int explosions;
    };
    // The steps run on one bot and the explosion counts are running totals. From 10 health the
    // first 5 leaves 5 and no burst, the second meets the remaining 5 and bursts it, and a blow of
    // 0 against 0 health still counts as enough, giving 2.
    const Step steps[] = {{5.0f, 5.0f, 0}, {5.0f, 0.0f, 1}, {0.0f, 0.0f, 2}};
    for (const Step& s : steps) {
      bot.TakeDamage(s.amount, nullptr);
      EXPECT_FLOAT_EQ(bot.health, s.health);
      EXPECT_EQ(explosions.Total(), s.explosions) << "after " << s.amount;
    }
  }
}

// The swing stamps lastAttackTime with the clock, and the idle that follows depends on the time
// since then.
TEST_F(RobotKindsTest, JunkbotSwingsOnTheAttackRequestAndIdlesAlertAfterIt) {
  GenericNpc& bot = Make("junkbot", "junk");
  ASSERT_NE(dynamic_cast<Junkbot*>(&bot), nullptr);
  EXPECT_TRUE(bot.IsMoving());
  bot.gestureRequestA = true;
  bot.clock = 20.0f;
  Tick(bot);
  EXPECT_TRUE(bot.IsAnimationPlaying(193));
  EXPECT_FLOAT_EQ(bot.lastAttackTime, 20.0f);
  EXPECT_EQ(test::SoundStarts(world.sound, 1010), 1);
  // Dropped so that the ticks below choose an idle rather than answer the request again.
  bot.gestureRequestA = false;
  struct Case {
    float clock;
    int idle;
  };
  // The swing was at 20, so 24.9 is 4.9 s later and still gives the alert idle 202, while 25.1 is
  // 5.1 s later and gives the plain idle 0. The change lies around 5 s.
  for (const Case& c : {Case{24.9f, 202}, Case{25.1f, 0}}) {
    bot.clock = c.clock;
    test::FinishAnimation(bot);
    Tick(bot);
    EXPECT_TRUE(bot.IsAnimationPlaying(c.idle)) << c.clock;
  }
}

// Crouch, jump with sound 11, land, recover, attack: the sequence ends with 205.
TEST_F(RobotKindsTest, Junkbot2JumpsThroughItsSequence) {
  auto& bot = dynamic_cast<Junkbot2&>(Make("junkbot", "junk:2"));
  bot.attackRequest0 = true;
  Tick(bot);
  EXPECT_TRUE(bot.IsAnimationPlaying(204));
  EXPECT_TRUE(bot.jumpSequence);
  test::FinishAnimation(bot);
  Tick(bot);
  EXPECT_TRUE(bot.IsAnimationPlaying(197));
  EXPECT_EQ(test::SoundStarts(world.sound, 1011), 1);
  // Once under way, the jump goes on to its landing without the request that started it.
  bot.attackRequest0 = false;
  test::FinishAnimation(bot);
  Tick(bot);
  EXPECT_TRUE(bot.IsAnimationPlaying(200));
  test::FinishAnimation(bot);
  Tick(bot);
  EXPECT_TRUE(bot.IsAnimationPlaying(203));
  // The closing attack 205 is asked for through this request, raised while the recovery 203 still
  // plays; reaching 205 ends jumpSequence.
  bot.gestureRequestA = true;
  test::FinishAnimation(bot);
  Tick(bot);
  EXPECT_TRUE(bot.IsAnimationPlaying(205));
  EXPECT_FALSE(bot.jumpSequence);
}

// Damage taken in the air (197) makes it land in 199, or fall in 198 when it killed it.
TEST_F(RobotKindsTest, Junkbot2HitInTheAirLandsIn199Or198) {
  struct Case {
    float damage;
    int landing;
  };
  // From 50 health, a blow of 0 changes nothing and gives the normal landing 200, 5 leaves it
  // alive at 45 for 199, and 500 kills it for 198.
  for (const Case& c : {Case{0.0f, 200}, Case{5.0f, 199}, Case{500.0f, 198}}) {
    SCOPED_TRACE(c.damage);
    auto& bot = dynamic_cast<Junkbot2&>(Make("junkbot", "junk:2"));
    // Both values start equal, so the only drop in health is the one TakeDamage makes.
    bot.health = bot.previousHealth = 50.0f;
    bot.jumpSequence = true;  // its jump under way, as the attack starts it
    bot.PlayOnce(197, false);
    bot.TakeDamage(c.damage, nullptr);
    // This tick runs while 197 is still playing; the landing is chosen only on the tick after it
    // finishes.
    Tick(bot);
    test::FinishAnimation(bot);
    Tick(bot);
    EXPECT_TRUE(bot.IsAnimationPlaying(c.landing));
  }
}

// The Junkbot keeps moving even during its swing 193, while Junkbot2 is held in its crouch 204 and
// its attack 205 but not in 202 or 203.
TEST_F(RobotKindsTest, JunkbotsMoveUnlessTheirAnimationHoldsThem) {
  struct Case {
    bool second;
    int animation;
    bool moves;
  };
  const Case cases[] = {{false, 193, true}, {false, 0, true}, {true, 0, true}, {true, 202, true},
                        {true, 203, true},  {true, 204, false}, {true, 205, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.second ? "Junkbot2 in " : "Junkbot in ") << c.animation);
    GenericNpc& bot = Make("junkbot", c.second ? "j:2" : "j");
    bot.PlayOnce(c.animation);
    bot.body->velocity = {};
    bot.ApplyMovement({3.0f, 0.0f, 0.0f}, RotationY(0.2f));
    EXPECT_FLOAT_EQ(bot.body->velocity.x, c.moves ? 3.0f : 0.0f);
    // The downward gravity is expected in every case, also when the animation holds the bot in
    // place.
    EXPECT_EQ(bot.body->gravity.y, -100.0f);
  }
}

}  // namespace
}  // namespace zov::game

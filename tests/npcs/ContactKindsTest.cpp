// The LavaMan's heat cycle and burn, and the SewerTentacle's reach, grab and pull.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/GameGlobals.h"
#include "characters/CharacterAnimation.h"
#include "effects/EffectDefs.h"
#include "effects/EmitterDef.h"
#include "effects/EmitterInstance.h"
#include "effects/Liquid.h"
#include "effects/LiquidResource.h"
#include "scene/NiGeometry.h"
#include "scene/NiNode.h"
#include "tests/npcs/NpcTestKit.h"
#include "world/DefScene.h"
#include "world/LightManager.h"

namespace zov::game {
namespace {

using test::KindArchive;
using test::NpcAnimation;
using test::NpcWorld;

// Samples carry the same numbers as the events they are registered for. The sound log names the
// sample, which is what the checks look for.
constexpr std::uint32_t kLavaHurtSample = 2;
constexpr std::uint32_t kLavaFireSample = 124;
constexpr std::uint32_t kTentacleShakeSample = 53;

// The extra indices give the tentacle its third strike, 49, the miss that follows 47, 242, and the
// retract, 244.
std::vector<NpcAnimation> ContactAnimations() {
  std::vector<NpcAnimation> list = test::StandardAnimations();
  for (int index : {49, 78, 79, 242, 243, 244}) list.push_back({index});
  return list;
}

struct ContactKindsTest : ::testing::Test {
  ContactKindsTest() {
    // The LavaMan carries a light of his own, so the level gets a light manager before one is
    // spawned.
    world.level.LightManagerRef = std::make_shared<LightManager>();
    // The hero's punch (173).
    std::vector<NpcAnimation> moves = {{0}, {173}};
    test::Deliver(world.playerDef, KindArchive("Npc_ROOTBONE:Animation (Translational)", moves).Build());
  }
  // The NPCs go before the rest of the level, and both before the members: lavaDef points to the
  // liquid that lava owns, and lava is destroyed as soon as this body ends.
  ~ContactKindsTest() override {
    world.npcs.clear();
    world.level.DeleteAll();
  }

  // A LavaMan whose lava surface has its four layers (the factory's own liquid needs a
  // textured surface; this one is made directly).
  LavaMan& MakeLava() {
    // Built on the first call and then shared, so all LavaMen of one test work on the same liquid
    // and the same materials. A check on a material has to compare with its state just before the
    // tick.
    if (lavaDef == nullptr) {
      world.library.Add(std::make_unique<LiquidDef>("Liquid_LavaMan"));
      test::CharacterArchiveBuilder archive = KindArchive("TM_Bones:Animation (Translational)", ContactAnimations());
      // The liquid takes its surface from the mesh of this name inside the LavaMan's model.
      archive.meshName = "TM_MeshShape:0";
      lavaDef = &world.Def("lavaman", ContactAnimations(), archive);
      lavaDef->AddSoundEvent(kLavaHurtSample, 2);
      lavaDef->AddSoundEvent(kLavaFireSample, 124);
      lava = std::make_unique<Liquid>(&world.level, world.library.Find("Liquid_LavaMan"));
      lava->Resource = ni::NiNew<LiquidResource>(world.level, 4, 7, 0.0f, 0.0f);
      // A plain pointer without ownership. It is set before the first spawn so that the LavaMan
      // finds his liquid when he is made.
      lavaDef->liquidObject = lava.get();
    }
    return static_cast<LavaMan&>(world.Spawn(*lavaDef));
  }
  SewerTentacle& MakeTentacle() {
    GenericNPCDef& def = world.Def("tentacle_dude", ContactAnimations(),
                                   KindArchive("Npc_ROOTBONE:Animation (Translational)", ContactAnimations()));
    def.AddSoundEvent(kTentacleShakeSample, 53);
    return static_cast<SewerTentacle&>(world.Spawn(def, "Tentacle01"));
  }
  Player& MakePlayer() {
    Player& player = world.AddPlayer();
    // The model brings the player's nodes, among them the attack node "tip" that the burn needs.
    player.CreateModel();
    return player;
  }
  // The player with its target point `offset` from the tentacle's.
  static void PlaceAt(Player& player, SewerTentacle& tentacle, const ni::NiPoint3& offset) {
    // Distances are measured between target points, but SetTranslate moves the player's origin.
    // The height of the target point above that origin is taken off again: with a centre 3 units
    // up, the origin goes 3 units below the wanted point.
    const float centre = player.GetTargetPoint().y - player.GetTranslate().y;
    player.SetTranslate(tentacle.GetTargetPoint() + offset - ni::NiPoint3{0.0f, centre, 0.0f});
  }
  void Tick(GenericNpc& npc) {
    npc.animationUpdated = true;
    npc.UpdateAnimation(TickLength);
  }

  NpcWorld world;
  GenericNPCDef* lavaDef = nullptr;
  // Declared after world and so destroyed before it, as the liquid is built on world.level.
  std::unique_ptr<Liquid> lava;
};

TEST_F(ContactKindsTest, TheLavaMansGlowFollowsItsHeatAndCooling) {
  struct Case {
    const char* name;
    bool cooled;
    float timer;  // before the tick
    bool walking;
    bool cooledAfter;
    float glow;
  };
  const float t = TickLength;
  // Hot, the glow is 1 up to 3 s and then falls as 4 minus the timer, so 3.5 s gives 0.5; at 4 s
  // he turns cool. Cooled, it is (timer / 6 - 0.5) * 2 and not below 0, so 3.75 s gives 0.25; at 6
  // s he is hot again. Each update adds one tick first, which is why the start values have t taken
  // off. The small offsets keep float error from deciding on which side of a limit a case falls.
  const Case cases[] = {
      {"three seconds of walking: still fully hot", false, 3.0f - t, true, false, 1.0f},
      {"half-way down", false, 3.5f - t, true, false, 0.5f},
      {"four seconds: it cools", false, 4.0f - t + 1e-4f, true, true, 0.0f},
      {"standing hot, the timer holds", false, 3.5f, false, false, 0.5f},
      {"cooled 3.75 s: the last vulnerable tick", true, 3.75f - t - 1e-3f, false, true, 0.2497f},
      {"cooled past 3.75 s", true, 3.75f, false, true, (((3.75f + t) / 6.0f) - 0.5f) * 2.0f},
      {"six seconds cooled: hot again", true, 6.0f - t + 1e-4f, false, false, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LavaMan& lavaMan = MakeLava();
    // The hot timer runs while he walks, so these cases need the walk animation playing before the
    // update.
    if (c.walking) lavaMan.PlayLooping(13);
    lavaMan.cooled = c.cooled;
    lavaMan.heatTimer = c.timer;
    // The last of the four layers; its alpha runs against the glow and is 0 when he is fully hot.
    ni::NiMaterialProperty* glowLayer = lava->Resource->Materials[3].Get();
    const std::uint32_t revision = glowLayer->revision;
    lavaMan.UpdateAttackParticles();
    EXPECT_EQ(lavaMan.cooled, c.cooledAfter);
    EXPECT_NEAR(lavaMan.glow, c.glow, 1e-3f);
    EXPECT_EQ(lavaMan.vulnerable, lavaMan.glow <= 0.25f);
    EXPECT_NEAR(glowLayer->alpha, 1.0f - lavaMan.glow, 1e-5f);
    // One update raises the revision by exactly one, also where the alpha comes out the same as
    // before.
    EXPECT_EQ(glowLayer->revision, revision + 1);
    ASSERT_TRUE(lavaMan.attachedNode);
    // The range runs from 10 when cool to 100 when fully hot, with 55 at half glow, so the light
    // shrinks but does not go out.
    EXPECT_NEAR(lavaMan.attachedNode->Range, (0.9f * lavaMan.glow + 0.1f) * 100.0f, 1e-3f);
    EXPECT_EQ(lavaMan.attachedNode->GetParent(), lavaMan.Node.Get()) << "the light goes with it";
  }
  // The boundary cases above: vulnerable through 3.75 s of cooling, not after.
  EXPECT_TRUE(static_cast<LavaMan&>(*world.npcs[4]).vulnerable);
  EXPECT_FALSE(static_cast<LavaMan&>(*world.npcs[5]).vulnerable);
  EXPECT_FLOAT_EQ(static_cast<LavaMan&>(*world.npcs[3]).heatTimer, 3.5f);
}

TEST_F(ContactKindsTest, TheSurfaceOfTheLavaIsTheLavaMansMesh) {
  LavaMan& lavaMan = MakeLava();
  ASSERT_TRUE(lava->Surface);
  // MakeLava sets no surface itself; creating the LavaMan's model has to link the liquid to his
  // own mesh.
  EXPECT_EQ(lava->Surface.Get(), FindObjectByName(lavaMan.model.Get(), "TM_MeshShape:0"));
}

TEST_F(ContactKindsTest, OnlyACooledLavaManIsHurtAndAPunchOnAHotOneBurns) {
  auto* trail = static_cast<SpriteEmitterDef*>(world.library.Add(SpriteEmitterDef::Create()));
  trail->Name = "effect_firetrail";
  // Small sizes that the burn changes for its own trail; they must read the same again at the end
  // of the test.
  trail->LiveSprite.sizeBirth = 0.1f;
  trail->LiveSprite.sizeDeath = 0.2f;
  Player& player = MakePlayer();
  const CharacterAnimation* punch = world.playerDef.FindAnimationByIndex(173);
  ASSERT_NE(punch, nullptr);
  // The hero's attack node, which the burn's fire trail follows.
  ni::NiAVObject* fist = FindObjectByName(player.Node.Get(), "tip");
  ASSERT_NE(fist, nullptr);
  GenericNpc& shooter = world.Spawn(world.Def("skel_ranged"));
  struct Case {
    const char* name;
    bool cooled;
    int by;  // 0 nobody, 1 the punching player, 2 the player standing, 3 another NPC
    float lavaLoss;
    float playerLoss;
    bool hurtSound;
  };
  // The hurt sound follows from having an attacker, not from losing health: a hot LavaMan cries
  // out unharmed, and damage from nobody does nothing even when he is cooled. The burn of 40 needs
  // both a hot LavaMan and a punching player.
  const Case cases[] = {
      {"hot, punched", false, 1, 0.0f, 40.0f, true},
      {"hot, touched without a punch", false, 2, 0.0f, 0.0f, true},
      {"hot, shot by an NPC", false, 3, 0.0f, 0.0f, true},
      {"cooled, punched", true, 1, 10.0f, 0.0f, true},
      {"cooled, shot", true, 3, 10.0f, 0.0f, true},
      {"nobody", true, 0, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LavaMan& lavaMan = MakeLava();
    lavaMan.cooled = c.cooled;
    lavaMan.heatTimer = 0.0f;
    // Setting cooled alone does not change vulnerable. This update works out the glow and the flag
    // from it, and TakeDamage depends on that result.
    lavaMan.UpdateAttackParticles();
    ASSERT_EQ(lavaMan.vulnerable, c.cooled);
    player.health = 100.0f;
    // A punch is recognised by the sequence the player is playing, so assigning it is enough; no
    // blow has to be swung.
    player.currentSequence = c.by == 1 ? punch->sequence.Get() : nullptr;
    Character* attacker = c.by == 0 ? nullptr : c.by == 3 ? static_cast<Character*>(&shooter) : &player;
    world.sound.log.clear();
    const float before = lavaMan.health;
    lavaMan.TakeDamage(10.0f, attacker);
    EXPECT_FLOAT_EQ(before - lavaMan.health, c.lavaLoss);
    EXPECT_FLOAT_EQ(100.0f - player.health, c.playerLoss);
    EXPECT_EQ(std::count(world.sound.log.begin(), world.sound.log.end(), "play at " + std::to_string(kLavaHurtSample)),
              c.hurtSound ? 1 : 0);
  }
  // The burn's fire trail follows the hero's attack node, briefly and larger.
  EXPECT_FLOAT_EQ(trail->LiveSprite.sizeBirth, 0.1f) << "the definition's sizes come back";
  EXPECT_FLOAT_EQ(trail->LiveSprite.sizeDeath, 0.2f);
  std::vector<EmitterInstance*> trails;
  for (GameObject* o = world.level.NextObject(nullptr); o != nullptr; o = world.level.NextObject(o)) {
    if (auto* emitter = dynamic_cast<EmitterInstance*>(o)) trails.push_back(emitter);
  }
  // The player and the level last through all cases, so a single trail also shows that the five
  // other cases started none.
  ASSERT_EQ(trails.size(), 1u) << "one punch on a hot LavaMan";
  EXPECT_EQ(trails[0]->SpawnNodeA.Get(), fist);
  EXPECT_FLOAT_EQ(trails[0]->SpreadMin, 0.5f);
  EXPECT_FLOAT_EQ(trails[0]->SpreadMax, 1.5f);
  EXPECT_EQ(trails[0]->Infinite, 0);
}

TEST_F(ContactKindsTest, ACooledLavaManStandsStill) {
  LavaMan& lavaMan = MakeLava();
  for (const bool cooled : {false, true}) {
    SCOPED_TRACE(cooled);
    lavaMan.cooled = cooled;
    lavaMan.heatTimer = 0.0f;
    lavaMan.UpdateAttackParticles();
    // The hot pass leaves a velocity of 5 behind. Without the reset the cooled pass could not show
    // that he gains none.
    lavaMan.body->velocity = {};
    lavaMan.ApplyMovement({5.0f, 0.0f, 0.0f}, ni::RotationY(0.3f));
    EXPECT_FLOAT_EQ(lavaMan.body->velocity.x, cooled ? 0.0f : 5.0f);
    EXPECT_EQ(lavaMan.rotation, ni::RotationY(0.3f)) << "it still turns";
  }
}

TEST_F(ContactKindsTest, TheTentacleKeepsItsHealthAndFlinches) {
  SewerTentacle& tentacle = MakeTentacle();
  const float full = tentacle.maxHealth;
  tentacle.TakeDamage(30.0f, nullptr);
  Tick(tentacle);
  // The damage is made good by the tick after the hit, which turns it into the flinch 71.
  EXPECT_FLOAT_EQ(tentacle.health, full);
  EXPECT_TRUE(tentacle.IsAnimationPlaying(71));
  Tick(tentacle);
  EXPECT_TRUE(tentacle.IsAnimationPlaying(71)) << "one hit, one flinch";
  // It never moves from its pipe, thinks nor can be swept.
  tentacle.UpdateMovement(TickLength);
  EXPECT_EQ(tentacle.characterType, 7u);
  EXPECT_EQ(tentacle.body->gravity, ni::NiPoint3{});
  EXPECT_FALSE(tentacle.body->active) << "inactive while it flinches";
}

TEST_F(ContactKindsTest, TheTentacleStrikesAtAPlayerInLineOrClose) {
  struct Case {
    const char* name;
    ni::NiPoint3 offset;  // of the player's target point; the tentacle faces +x
    bool strikes;
  };
  // Two rules overlap. Close by, the direction does not matter: 5 to the side is near enough and 7
  // is not. Further out the player must be roughly in front, up to a limit between 11 and 13. The
  // last case is 10 units away, since 7.071 is 10 / sqrt(2), and 45 degrees still counts as in
  // front.
  const Case cases[] = {
      {"5 to the side", {0.0f, 0.0f, 5.0f}, true},
      {"7 to the side", {0.0f, 0.0f, 7.0f}, false},
      {"11 ahead", {11.0f, 0.0f, 0.0f}, true},
      {"13 ahead", {13.0f, 0.0f, 0.0f}, false},
      {"10 at 45 degrees", {7.0710678f, 0.0f, 7.0710678f}, true},
  };
  Player& player = MakePlayer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SewerTentacle& tentacle = MakeTentacle();
    PlaceAt(player, tentacle, c.offset);
    world.sound.log.clear();
    Tick(tentacle);
    // Which of the three strikes is picked is left open, so any of them passes.
    const bool attacking = tentacle.IsAnimationPlaying(47) || tentacle.IsAnimationPlaying(48) ||
                           tentacle.IsAnimationPlaying(49);
    EXPECT_EQ(attacking, c.strikes);
    EXPECT_EQ(world.sound.log.size(), c.strikes ? 1u : 0u);
    // The strike sets the cooldown to 1 s and the same tick already counts it down once.
    EXPECT_NEAR(tentacle.attackCooldown, c.strikes ? 1.0f - TickLength : 0.0f, 1e-6f);
  }
}

TEST_F(ContactKindsTest, TheTentacleGrabsPunchesAndPullsOnlyAPlayerItHolds) {
  Player& player = MakePlayer();
  SewerTentacle& tentacle = MakeTentacle();
  PlaceAt(player, tentacle, {0.0f, 0.0f, 4.0f});
  // Holding nobody, the pull does nothing.
  tentacle.OnAnimationEvent(0.0f, "morph:pull_through_pipe");
  tentacle.OnAnimationEvent(0.0f, "morph:punch");
  EXPECT_FALSE(tentacle.pulled);
  EXPECT_FLOAT_EQ(player.health, 100.0f);
  // Out of reach: the grab misses and the strike ends in its miss (242 from 47).
  PlaceAt(player, tentacle, {0.0f, 40.0f, 4.0f});
  // The miss animation depends on the strike that plays, so 47 has to be running before the grab
  // fails.
  tentacle.PlayOnce(47);
  tentacle.OnAnimationEvent(0.0f, "morph:grab");
  EXPECT_TRUE(tentacle.grabMissed);
  // The event just raises grabMissed; the next animation step plays the miss and clears the flag.
  Tick(tentacle);
  EXPECT_TRUE(tentacle.IsAnimationPlaying(242));
  EXPECT_FALSE(tentacle.grabMissed);
  // Within reach it holds the player at its tip.
  PlaceAt(player, tentacle, {0.0f, 0.0f, 4.0f});
  tentacle.OnAnimationEvent(0.0f, "MORPH:GRAB");
  ASSERT_TRUE(tentacle.HoldsPlayer());
  EXPECT_FALSE(tentacle.grabMissed);
  tentacle.OnAnimationEvent(0.0f, "morph:punch");
  tentacle.OnAnimationEvent(0.0f, "morph:hit_head");
  // The punch and the blow to the head cost 4 together. The same punch before the grab cost
  // nothing, because nobody was held.
  EXPECT_FLOAT_EQ(player.health, 96.0f);
  tentacle.OnAnimationEvent(0.0f, "morph:pull_through_pipe");
  EXPECT_TRUE(tentacle.pulled);
  // The pull event only marks the player as pulled; the death and the hiding of his node are seen
  // after the next animation step.
  Tick(tentacle);
  EXPECT_LE(player.health, 0.0f);
  EXPECT_EQ(player.deathKind, 2u);
  EXPECT_NE(player.Node->flags & ni::NiAVObject::kAppCulled, 0) << "gone into the pipe";
}

// After a strike the tentacle retracts (244), out of the physics world, for five seconds and
// then idles, ready to strike again; the second strike retracts for as long.
TEST_F(ContactKindsTest, TheTentacleRetractsAfterItsStrikeAndIdlesFiveSecondsLater) {
  // One strike animation, so that every strike is 47.
  const std::vector<NpcAnimation> animations = {{0}, {47}, {71}, {244}};
  SewerTentacle& tentacle = static_cast<SewerTentacle&>(world.Spawn(
      world.Def("tentacle_dude", animations, KindArchive("Npc_ROOTBONE:Animation (Translational)", animations)),
      "Tentacle01"));
  Player& player = MakePlayer();
  // A full tick is both passes in this order: movement in pass 0, then animation in pass 1.
  auto tick = [&] {
    tentacle.Update(TickLength, 0);
    tentacle.Update(TickLength, 1);
  };
  // Counts the ticks until the animation starts and gives up at 1000, so a tentacle that gets
  // stuck cannot hang the test.
  auto ticksUntil = [&](int index) {
    int ticks = 0;
    while (!tentacle.IsAnimationPlaying(index) && ticks < 1000) {
      tick();
      ++ticks;
    }
    return ticks;
  };
  // The second round shows that the timer of the retract starts afresh and that the tentacle can
  // strike again.
  for (int strike = 0; strike < 2; ++strike) {
    SCOPED_TRACE(strike);
    PlaceAt(player, tentacle, {5.0f, 0.0f, 0.0f});
    tick();
    ASSERT_TRUE(tentacle.IsAnimationPlaying(47));
    // Out of reach, the player cannot set off another strike when the tentacle comes back up.
    PlaceAt(player, tentacle, {40.0f, 0.0f, 0.0f});  // the player steps back
    EXPECT_NEAR(ticksUntil(244) * TickLength, 1.0f, 3.0f * TickLength) << "when the strike ends";
    tick();  // the movement step, which runs first, sees the retract a tick later
    EXPECT_FALSE(tentacle.body->active);
    const int down = ticksUntil(0);
    EXPECT_NEAR(down * TickLength, 5.0f, 2.0f * TickLength);
    tick();
    EXPECT_TRUE(tentacle.body->active);
    // With the player still away, 120 more ticks must bring neither a new strike nor a second
    // retract.
    for (int i = 0; i < 120; ++i) tick();
    EXPECT_TRUE(tentacle.IsAnimationPlaying(0)) << "idles on";
  }
}

TEST_F(ContactKindsTest, TheTentaclesSlapKnocksThePlayerDownAlongItsSide) {
  Player& player = MakePlayer();
  SewerTentacle& tentacle = MakeTentacle();
  tentacle.PlayOnce(48);
  struct Case {
    ni::NiMatrix3 facing;  // the player's
    std::uint8_t request;
  };
  // The tentacle's third column is +z.
  const Case cases[] = {{ni::RotationY(1.5707964f), 1}, {ni::RotationY(-1.5707964f), 2}};
  for (const Case& c : cases) {
    player.SetTranslate(tentacle.GetTranslate() + ni::NiPoint3{0.0f, 0.0f, 3.0f});
    player.SetRotate(c.facing);
    // Cleared for each facing, so the request read below comes from this slap and not from the one
    // before.
    player.pushedRequest = 0;
    tentacle.OnAnimationEvent(0.0f, "morph:hit");
    EXPECT_EQ(player.pushedRequest, c.request);
    // Request 1 leaves the player's first column along the tentacle's +z side and request 2 along
    // -z. The third column turns with it, to -x or +x, which keeps the rotation a proper one.
    const float sign = c.request == 1 ? 1.0f : -1.0f;
    EXPECT_NEAR(player.rotation.GetColumn(0).z, sign, 1e-5f);
    EXPECT_NEAR(player.rotation.GetColumn(2).x, -sign, 1e-5f);
  }
}

}  // namespace
}  // namespace zov::game

/*
 * Follows a summoning spell that moves two nodes, each feeding its own sprite emitter and carrying
 * a light when the level has a light manager. The first node climbs a helix and the second rises
 * straight up. The spell deletes itself once its time passes five seconds, while the emitters stay
 * in the level and keep their birth nodes. The second test ticks spell and emitter side by side to
 * show that particles are born where the node is in that frame.
 */
#include "effects/SpellEffect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EffectsTestLevel.h"
#include "base/GameGlobals.h"
#include "effects/EmitterDef.h"
#include "effects/SpellDef.h"
#include "effects/SpriteEmitter.h"
#include "world/LMSource.h"
#include "world/LightManager.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

// Walks the definition's own chain of instances, so only objects made from this definition are
// counted.
int CountInstances(const Def& def) {
  int n = 0;
  for (GameObject* object = def.FirstInstance; object != nullptr; object = object->NextInstance) ++n;
  return n;
}

TEST(SpellEffectTest, TwoLitNodesCarryTheEmittersForFiveSeconds) {
  EffectsTestLevel level;
  level.level.LightManagerRef = std::make_shared<LightManager>();
  ASSERT_EQ(level.Make("spell_summon"), 0);
  auto* emitterDef = level.Find<SpriteEmitterDef>("effect_summon");
  const ni::NiPoint3 first{10, 0, 0};
  const ni::NiPoint3 second{0, 5, -10};
  GameObject* object = level.Find<SpellDef>("spell_summon")->SpawnEffect(level.level, first, second);
  auto* spell = static_cast<SpellEffect*>(object);
  ASSERT_EQ(CountInstances(*emitterDef), 2);
  for (int k = 0; k < 2; ++k) {
    auto* emitter = dynamic_cast<SpriteEmitter*>(spell->SlotEmitters[k]);
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->SpawnNodeA.Get(), spell->SlotNodes[k].Get());
    ASSERT_EQ(spell->SlotNodes[k]->GetChildCount(), 1u);
    auto* light = dynamic_cast<LMSource*>(spell->SlotNodes[k]->GetAt(0));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->Colour, (ni::NiColor{1, 1, 0}));
  }

  for (int tick = 0; tick < 60; ++tick) ASSERT_TRUE(EffectsTestLevel::Tick(object));
  // The helix: 4 units up and 4 radians around the first point after one second.
  const ni::NiPoint3 helix = spell->SlotNodes[0]->local.translation;
  // Height and angle both grow by 4 a second, so the height gained serves as the angle. Using the
  // measured value keeps the summed float time from upsetting the exact comparisons of x and z.
  const float angle = helix.y - first.y;
  EXPECT_NEAR(angle, 4.0f, 1e-3f);
  EXPECT_FLOAT_EQ(helix.x, first.x + 3.0f * std::sin(angle));
  EXPECT_FLOAT_EQ(helix.z, first.z + 3.0f * std::cos(angle));
  const ni::NiPoint3 rise = spell->SlotNodes[1]->local.translation;
  EXPECT_EQ(rise.x, second.x);
  EXPECT_EQ(rise.z, second.z);
  EXPECT_NEAR(rise.y, second.y + 4.0f, 1e-3f);

  auto* emitter = static_cast<SpriteEmitter*>(spell->SlotEmitters[1]);
  // Both are fetched while the spell exists, since its slots can't be read once it is deleted. The
  // counted pointer keeps the node alive for the later comparison.
  ni::NiPointer<ni::NiNode> node = spell->SlotNodes[1];

  int ticks = 60;
  while (EffectsTestLevel::Tick(object)) ASSERT_LT(++ticks, 400);
  // The loop counted only the ticks the spell survived; this adds the one that deleted it.
  ++ticks;
  float time = 0.0f;
  int expected = 0;
  // Sums the same float steps instead of dividing 5 by the tick length, so rounding gives the same
  // last tick.
  while (time <= 5.0f) {
    time += TickLength;
    ++expected;
  }
  EXPECT_EQ(ticks, expected);
  // The emitters are level objects and go on, keeping their birth node.
  EXPECT_EQ(CountInstances(*emitterDef), 2);
  EXPECT_EQ(emitter->SpawnNodeA.Get(), node.Get());
  emitter->FrameTime = TickLength;  // one tick gathered
  // The emitter must still be able to draw a frame from its node after the spell is gone.
  emitter->PostUpdate();
}

TEST(SpellEffectTest, ParticlesAreBornAtTheMovingNodeWithoutLightsWhenTheLevelHasNone) {
  EffectsTestLevel level;
  level.level.LightManagerRef.reset();
  ASSERT_EQ(level.Make("spell_warp"), 0);
  GameObject* object = level.Find<SpellDef>("spell_warp")->SpawnEffect(level.level, {0, 0, 0}, {20, 0, 0});
  auto* spell = static_cast<SpellEffect*>(object);
  EXPECT_EQ(spell->SlotNodes[0]->GetChildCount(), 0u);
  EXPECT_EQ(spell->SlotNodes[1]->GetChildCount(), 0u);
  auto* emitter = static_cast<SpriteEmitter*>(spell->SlotEmitters[1]);
  GameObject* emitterObject = emitter;
  std::vector<float> birthHeights;
  for (int tick = 0; tick < 120; ++tick) {
    // Ages are copied before the tick because a birth shows only as a change from negative to zero
    // or more.
    std::vector<float> ages;
    for (const EmitterParticle& p : emitter->Particles) ages.push_back(p.age);
    // The order matters: the spell moves the node, the emitter's update gathers the time, and its
    // PostUpdate then bears particles at the node's new place.
    ASSERT_TRUE(EffectsTestLevel::Tick(object));
    ASSERT_TRUE(emitterObject->Update());
    emitter->PostUpdate();
    // Particle positions are relative to the emitter's node, so the birth node is brought into the
    // same space.
    const ni::NiPoint3 offset = spell->SlotNodes[1]->world.translation - emitter->Node->world.translation;
    for (std::size_t i = 0; i < ages.size(); ++i) {
      const EmitterParticle& p = emitter->Particles[i];
      if (!(ages[i] < 0.0f && p.age >= 0.0f)) continue;
      // Born at the node this frame, then one step at a speed of at most 0.2.
      EXPECT_NEAR(p.position.x, offset.x, 0.01f) << i;
      EXPECT_NEAR(p.position.y, offset.y, 0.01f) << i;
      EXPECT_NEAR(p.position.z, offset.z, 0.01f) << i;
      birthHeights.push_back(p.position.y);
    }
  }
  ASSERT_GT(birthHeights.size(), 10u);
  // Without this, a node that never moved would also pass the position checks above.
  EXPECT_GT(birthHeights.back(), birthHeights.front() + 1.0f);  // the node rises 4 units a second
}

}  // namespace
}  // namespace zov::game

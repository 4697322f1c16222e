#include "effects/ScorchMark.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EffectsTestLevel.h"
#include "effects/MarkInstance.h"
#include "scene/NiSourceTexture.h"
#include "world/ScorchMarkDefs.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

struct MarkLevel : EffectsTestLevel {
  MarkLevel() {
    auto markDef = std::make_unique<ScorchMarkDef>("Scorch_Mark");
    markDef->Texture = ni::NiNew<ni::NiSourceTexture>();
    mark = markDef.get();
    library.Add(std::move(markDef));
    auto factoryDef = std::make_unique<SMarkFactoryDef>("SMarkFactory");
    factoryDef->MarkDef = mark;
    factory = factoryDef.get();
    library.Add(std::move(factoryDef));
    ring = MarkInstance::Create(&level, factory, &level, 64, "MarkEffectInstance");
  }
  ScorchMarkDef* mark = nullptr;
  SMarkFactoryDef* factory = nullptr;
  std::unique_ptr<MarkInstance> ring;
};

TEST(ScorchMarkTest, NearbyHitsRefreshAndTheRingReusesItsOldestSlot) {
  MarkLevel level;
  MarkInstance& ring = *level.ring;
  EXPECT_EQ(ring.Slots.size(), 64u);
  ASSERT_TRUE(ring.AddMark(0, {0, 0, 0}, {}, {0, 0, 1}));
  ScorchMark* first = ring.Slots[0];
  first->Age = 3.0f;  // 3 s of ticks
  EXPECT_FALSE(ring.AddMark(1, {0.59f, 0, 0}, {}, {0, 0, 1})) << "within 0.3 + 0.3";
  EXPECT_EQ(first->Age, 0.0f);
  EXPECT_EQ(ring.Slots[1], nullptr);
  EXPECT_FALSE(ring.AddMark(7, {0.59f, 0, 0}, {}, {0, 0, 1})) << "an unknown kind has kind 0's radius";
  EXPECT_TRUE(ring.AddMark(0, {0.61f, 0, 0}, {}, {0, 0, 1}));

  // A burnt-out mark no longer refreshes: a new mark goes beside it.
  first->Age = first->Lifetime + 1.0f;
  GameObject* object = first;
  ASSERT_TRUE(EffectsTestLevel::Tick(object));
  EXPECT_FALSE(first->Quad);
  EXPECT_TRUE(ring.AddMark(0, {-0.1f, 0, 0}, {}, {0, 0, 1}));
  EXPECT_EQ(ring.NextSlot, 3u);

  for (int i = 3; i < 64; ++i) ASSERT_TRUE(ring.AddMark(0, {10.0f * i, 0, 0}, {}, {0, 0, 1}));
  EXPECT_EQ(ring.NextSlot, 0u);
  ASSERT_TRUE(ring.AddMark(0, {-50, 0, 0}, {}, {0, 0, 1}));
  EXPECT_NE(ring.Slots[0], first);
  EXPECT_EQ(first->Dead, 1);
  object = first;
  EXPECT_FALSE(EffectsTestLevel::Tick(object)) << "deleted on its next update";
}

TEST(ScorchMarkTest, GlowsWhiteCoolsToBlackThenFades) {
  MarkLevel level;
  ASSERT_TRUE(level.ring->AddMark(0, {}, {}, {0, 0, 1}));
  ScorchMark& mark = *level.ring->Slots[0];
  EXPECT_GE(mark.Lifetime, 4.0f);
  EXPECT_LE(mark.Lifetime, 10.0f);
  mark.Lifetime = 8.0f;  // the random draw made fixed, inside its range checked above
  struct Case {
    float age, emissive, alpha;
  };
  for (const Case& c : {Case{0.001f, 1.0f, 1.0f}, Case{2.0f, 0.5f, 1.0f}, Case{4.0f, 0.0f, 1.0f},
                        Case{6.0f, 0.0f, 0.5f}, Case{8.0f, 0.0f, 0.0f}}) {
    mark.Age = c.age;
    ASSERT_TRUE(mark.PostUpdate());
    EXPECT_NEAR(mark.Material->emissive.r, c.emissive, 1e-3f) << c.age;
    EXPECT_NEAR(mark.Material->alpha, c.alpha, 1e-3f) << c.age;
  }
}

TEST(ScorchMarkTest, SurfaceNormalTurnsTheQuadsFace) {
  MarkLevel level;
  ASSERT_TRUE(level.ring->AddMarkOnSurface(0, {}, {0, 0, -2}));
  // A normal of (0, 0, -1) turns the quad by pi: its +z face points down -z, whatever
  // the random spin about the normal.
  const ni::NiPoint3 back = level.ring->Slots[0]->Node->local.rotation.GetColumn(2);
  EXPECT_NEAR(back.z, -1.0f, 1e-5f);
  ASSERT_TRUE(level.ring->AddMarkOnSurface(0, {5, 0, 0}, {1, 0, 0}));
  const ni::NiPoint3 face = level.ring->Slots[1]->Node->local.rotation.GetColumn(2);
  EXPECT_NEAR(face.x, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace zov::game

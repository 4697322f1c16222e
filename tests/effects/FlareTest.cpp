#include "effects/Flare.h"

#include <gtest/gtest.h>

#include "EffectsTestLevel.h"
#include "effects/FlareDef.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

TEST(FlareTest, TheDefIsAnEffectDef) {
  FlareDef def("flare");
  EXPECT_TRUE(def.IsKind(DefKind::Effect));
  EXPECT_FALSE(def.IsKind(DefKind::Effect | DefKind::Emitter));
  EXPECT_STREQ(def.GetCategory(), "EffectDef");
}

TEST(FlareTest, ShowsInExactlyOneFrameWithOrWithoutAnEffectNode) {
  EffectsTestLevel level;
  for (const char* nodeName : {"Bolt", "NoSuchNode"}) {
    SCOPED_TRACE(nodeName);
    auto owned = std::make_unique<FlareDef>("PistolFlare");
    FlareDef* def = owned.get();
    def->EffectNode = level.level.FindEffectNode(nodeName);
    def->LiveSize = 0.5f;
    level.library.Add(std::move(owned));
    GameObject* object = def->SpawnEffect(level.level, {1, 2, 3}, {0, 0, 4});
    auto* flare = static_cast<Flare*>(object);
    EXPECT_EQ(flare->Size, 0.5f);
    EXPECT_EQ(def->LiveSize, 0.1f);
    ASSERT_TRUE(flare->FlareNode);
    EXPECT_EQ(flare->FlareNode->GetChildCount(), def->EffectNode ? 1u : 0u);
    // The flare lies across the line of fire, its +z back to the one who fired, whatever
    // its roll.
    const ni::NiPoint3 look = flare->FlareNode->world.rotation.GetColumn(2);
    EXPECT_NEAR(look.z, -1.0f, 1e-5f);
    ASSERT_TRUE(EffectsTestLevel::Tick(object));  // spawned during a tick: not drawn yet
    ASSERT_TRUE(EffectsTestLevel::Tick(object));
    flare->PostUpdate();                          // the one frame it is drawn in
    EXPECT_FALSE(EffectsTestLevel::Tick(object));  // gone at the next tick
  }
}

// The flare's frame is a rotation (no mirror) taking +z back along the shot, whatever its
// aim.
TEST(FlareTest, TurnedAlongTheShotByARotation) {
  EffectsTestLevel level;
  auto owned = std::make_unique<FlareDef>("PistolFlare");
  FlareDef* def = owned.get();
  level.library.Add(std::move(owned));
  for (const ni::NiPoint3& aim : {ni::NiPoint3{0, 0, 4}, ni::NiPoint3{1, 0, 0}, ni::NiPoint3{0.3f, -0.5f, -1},
                                  ni::NiPoint3{0, 1, 0}, ni::NiPoint3{0.1f, 2, 0}}) {
    SCOPED_TRACE(testing::Message() << aim.x << " " << aim.y << " " << aim.z);
    auto* flare = static_cast<Flare*>(def->SpawnEffect(level.level, {}, aim));
    const ni::NiMatrix3& r = flare->FlareNode->world.rotation;
    EXPECT_NEAR(r.GetColumn(0).Dot(r.GetColumn(1).Cross(r.GetColumn(2))), 1.0f, 1e-5f) << "determinant";
    ni::NiPoint3 d = aim;
    ni::NiPoint3::Normalize(d);
    EXPECT_NEAR(r.GetColumn(2).Dot(d), -1.0f, 1e-5f);
    delete flare;
  }
}

}  // namespace
}  // namespace zov::game

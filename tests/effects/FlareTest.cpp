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
    // The flare looks along the direction, whatever its roll.
    const ni::NiPoint3 look = flare->FlareNode->world.rotation.GetColumn(2);
    EXPECT_NEAR(look.z, 1.0f, 1e-5f);
    ASSERT_TRUE(EffectsTestLevel::Tick(object));  // spawned during a tick: not drawn yet
    ASSERT_TRUE(EffectsTestLevel::Tick(object));
    flare->PostUpdate();                          // the one frame it is drawn in
    EXPECT_FALSE(EffectsTestLevel::Tick(object));  // gone at the next tick
  }
}

}  // namespace
}  // namespace zov::game

// Handing the level's light sources out to the holders' lights.
#include "world/LightManager.h"

#include <gtest/gtest.h>

#include "base/Random.h"
#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "tests/world/WorldTestLevel.h"

namespace zov::game {
namespace {

using testing::WorldTestLevel;

struct LightRig : WorldTestLevel {
  LightRig() {
    node = ni::NiNew<ni::NiNode>();
    level.SceneRoot->AttachChild(node.Get());
    manager.AddTarget(holder, {0.0f, 0.0f, 0.0f}, node.Get());
  }
  ni::NiPointer<LMSource> Source(const ni::NiPoint3& at, float range, std::int32_t type) {
    ni::NiPointer<LMSource> source;
    manager.AddSource(source, level, at, {1.0f, 0.5f, 0.25f}, range, type, false);
    return source;
  }

  LightManager manager;
  ni::NiPointer<ni::NiNode> node;
  ni::NiPointer<LMTarget> holder;
};

TEST(LightManagerTest, WithoutAPlayerNothingChanges) {
  LightRig rig;
  auto lamp = rig.Source({1.0f, 0.0f, 0.0f}, 10.0f, 1);
  rig.manager.Update(rig.level, 0.1f);
  EXPECT_FALSE(rig.manager.SceneTarget);
  EXPECT_EQ(rig.holder->PointLights[0]->on, 0);
  EXPECT_EQ(lamp->Weight, 0.0f);
}

TEST(LightManagerTest, SourcesBehindTheCameraCountWithinTheirRange) {
  // The camera looks along +x from the origin: a source at x = -3 lies 3 behind its plane.
  for (const auto& [range, lit] : {std::pair{4.0f, true}, std::pair{2.0f, false}}) {
    LightRig rig;
    rig.AddPlayer();
    auto blast = rig.Source({-3.0f, 0.0f, 0.0f}, range, 11);
    rig.manager.Update(rig.level, 0.1f);
    ASSERT_TRUE(rig.manager.SceneTarget);
    EXPECT_EQ(blast->Weight, lit ? 0.0f : -3.0f) << range;
    EXPECT_EQ(rig.manager.SceneTarget->PointLights[0]->on, lit ? 1 : 0) << range;
  }
}

TEST(LightManagerTest, TheSceneTakesTheFiveFarthestInView) {
  LightRig rig;
  rig.AddPlayer();
  std::vector<ni::NiPointer<LMSource>> blasts;
  for (int i = 1; i <= 6; ++i) blasts.push_back(rig.Source({static_cast<float>(i), 0.0f, 0.0f}, 5.0f, 11));
  rig.manager.Update(rig.level, 0.1f);
  const auto& lights = rig.manager.SceneTarget->PointLights;
  ASSERT_EQ(lights.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(lights[static_cast<std::size_t>(i)]->on, 1);
    EXPECT_EQ(lights[static_cast<std::size_t>(i)]->local.translation.x, static_cast<float>(6 - i));
    EXPECT_FLOAT_EQ(lights[static_cast<std::size_t>(i)]->quadraticAttenuation, 10.0f / 25.0f);
  }
  // Blasts feed only the scene; the object's holder stays dark.
  EXPECT_EQ(rig.holder->PointLights[0]->on, 0);
}

TEST(LightManagerTest, LampsLightHoldersTheyReach) {
  LightRig rig;
  rig.AddPlayer();
  rig.node->local.translation = {10.0f, 0.0f, 0.0f};
  rig.node->UpdateDownward(0.0f, true);
  auto lamp = rig.Source({10.0f, 3.0f, 0.0f}, 2.5f, 1);
  rig.manager.Update(rig.level, 0.1f);
  EXPECT_EQ(rig.holder->PointLights[0]->on, 0);
  lamp->Range = 3.0f;  // its owner shrinks its reach
  rig.manager.Update(rig.level, 0.1f);
  EXPECT_EQ(rig.holder->PointLights[0]->on, 1);
  EXPECT_EQ(rig.holder->PointLights[0]->diffuse, (ni::NiColor{1.0f, 0.5f, 0.25f}));
}

TEST(LightManagerTest, LavaFadesInOverHalfASecondAndOutAtTwoPerSecond) {
  LightRig rig;
  rig.AddPlayer();
  rig.node->local.translation = {5.0f, 0.0f, 0.0f};
  rig.node->UpdateDownward(0.0f, true);
  auto lava = rig.Source({5.0f, 1.0f, 0.0f}, 4.0f, 5);
  rig.manager.Update(rig.level, 0.125f);
  rig.manager.Update(rig.level, 0.125f);
  ni::NiDirectionalLight& light = *rig.holder->Directional;
  EXPECT_EQ(light.on, 1);
  EXPECT_FLOAT_EQ(light.dimmer, 0.5f);
  lava->local.translation = {50.0f, 0.0f, 0.0f};
  const float expected[] = {0.3f, 0.1f, 0.0f};
  for (float dimmer : expected) {
    rig.manager.Update(rig.level, 0.1f);
    EXPECT_NEAR(light.dimmer, dimmer, 1e-6f);
  }
  EXPECT_EQ(light.on, 0);
  EXPECT_EQ(rig.holder->Fade, 0.0f);
}

TEST(LightManagerTest, FlickeringSourcesDriftIntoTheirBand) {
  LightRig rig;
  rig.AddPlayer();
  SeedRandom(1);
  auto flicker = rig.Source({1.0f, 0.0f, 0.0f}, 0.0f, 2);
  rig.manager.Update(rig.level, 0.1f);
  EXPECT_GE(flicker->Range, 10.0f);
  EXPECT_LE(flicker->Range, 12.0f);
  for (int i = 0; i < 200; ++i) {
    rig.manager.Update(rig.level, 0.1f);
    EXPECT_GE(flicker->Range, i < 30 ? 10.0f : 50.0f);
    EXPECT_LE(flicker->Range, 60.0f);
  }
}

TEST(LightManagerTest, SourcesAndHoldersLeaveTheListsAsTheyGo) {
  LightRig rig;
  rig.AddPlayer();
  auto a = rig.Source({1.0f, 0.0f, 0.0f}, 5.0f, 11);
  auto b = rig.Source({2.0f, 0.0f, 0.0f}, 5.0f, 11);
  EXPECT_EQ(rig.manager.FirstSource, b.Get());
  b = nullptr;
  EXPECT_EQ(rig.manager.FirstSource, a.Get());
  EXPECT_EQ(a->PrevSource, nullptr);
  rig.manager.AddFixedPair(rig.level, {1.0f, 1.0f, 1.0f}, {0.2f, 0.3f, 0.4f}, 3);
  EXPECT_EQ(rig.level.AmbientColor, (ni::NiColor{0.2f, 0.3f, 0.4f}));
  rig.manager.AddFixedPair(rig.level, {1.0f, 1.0f, 1.0f}, {0.2f, 0.3f, 0.4f}, 4);
  int count = 0;
  for (LMSource* s = rig.manager.FirstSource; s != nullptr; s = s->NextSource) ++count;
  EXPECT_EQ(count, 2);  // the first fixed source went with its last reference
  rig.manager.Update(rig.level, 0.1f);
  EXPECT_EQ(rig.manager.Directional->on, 1);
  rig.node->DetachChild(rig.holder.Get());
  rig.holder = nullptr;
  EXPECT_EQ(rig.manager.FirstTarget, rig.manager.SceneTarget.Get());
}

}  // namespace
}  // namespace zov::game

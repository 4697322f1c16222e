#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/script/LevelScriptHarness.h"
#include "world/Camera.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

TEST(CameraNativesTest, PlacementStackHoldsSixteen) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  for (int i = 0; i < 17; ++i) CallNative(b, 248, {});
  WaitForNextTick(b);
  for (int i = 0; i < 17; ++i) CallNative(b, 247, {});
  WaitForNextTick(b);
  CallNative(b, 248, {});
  CallNative(b, 248, {});
  WaitForNextTick(b);
  CallNative(b, 249, {});
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Camera& camera = *h.level().CameraRef;
  const int tops[] = {15, -1, 1, -1};  // the 17th push and the pop on an empty stack do nothing
  for (int top : tops) {
    h.Tick();
    EXPECT_EQ(camera.GetStackTop(), top);
  }
}

TEST(CameraNativesTest, EndlessAndTimedShakes) {
  ScriptImageBuilder b;
  b.GlobalsSize(32);
  CallNative(b, 265, {0.5f});
  b.PushFloat(3.0f);
  b.Wait();
  CallNative(b, 267, {}, 0, 4);
  CallNative(b, 265, {0.0f});
  CallNative(b, 267, {}, 4, 4);
  CallNative(b, 266, {0.5f, 2.0f});
  CallNative(b, 267, {}, 8, 4);
  b.PushFloat(2.5f);
  b.Wait();
  CallNative(b, 267, {}, 12, 4);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick(60 * 6);
  const std::uint32_t shaking[] = {1, 0, 1, 0};
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(h.Global(4 * i), shaking[i]) << i;
}

// A script's endless shake goes on through an explosion near the camera, at the larger
// strength of the two, while the script polls it.
TEST(CameraNativesTest, AnExplosionNearKeepsTheScriptsEndlessShake) {
  ScriptImageBuilder b;
  b.GlobalsSize(4);
  CallNative(b, 265, {0.6f});  // ZsFShakeCam, endless
  WaitForNextTick(b);
  CallNative(b, 285, {S("Blast")});  // ZsCreateGroundExplosion, at the Player's feet
  b.PushFloat(1.5f);
  b.Wait();
  CallNative(b, 267, {}, 0, 4);  // ZsIsCamShaking
  b.End();
  fixtures::TestLevelOptions options;
  options.fullEffects = true;  // the explosion's Def
  options.triggerPlaces.push_back({"Blast", 0.0f, 0.0f, 0.0f});
  LevelScriptHarness h(b, options);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Camera& camera = *h.level().CameraRef;
  h.Tick(2);
  const float blastDistance = std::sqrt(camera.GetPosition().Dot(camera.GetPosition()));
  ASSERT_LT(blastDistance, 30.0f) << "the explosion shakes the camera at 0.02 a unit short of 50";
  EXPECT_TRUE(camera.IsShaking());
  EXPECT_NEAR(camera.GetShakeAmplitude(), std::max(0.6f, (50.0f - blastDistance) * 0.02f), 0.05f);
  h.Tick(60 * 2);
  EXPECT_EQ(h.Global(0), 1u) << "the explosion's half second has long gone";
  EXPECT_TRUE(camera.IsShaking());
  EXPECT_GE(camera.GetShakeAmplitude(), 0.6f);
}

TEST(CameraNativesTest, FixedVectorNeverPointsUpward) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 242, {S("BoxDoor"), 1.0f, 2.0f, 3.0f});  // an entry without an object: lens reset, mode kept
  WaitForNextTick(b);
  CallNative(b, 241, {S("Watched"), S("BoxDoor"), S("Magnet01")});  // (0, 0, 10) to (0, 3, 0): upward
  WaitForNextTick(b);
  CallNative(b, 241, {S("Watched"), S("Magnet01"), S("BoxDoor")});
  WaitForNextTick(b);
  CallNative(b, 242, {S("Watched"), 1.0f, 2.0f, 3.0f});
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.AddObject("Watched", 0);
  h.triggers().GetOrCreate("Watched");  // the camera finds its object by an existing entry
  game::Camera& camera = *h.level().CameraRef;
  const std::int32_t before = camera.GetMode();
  camera.SetFov(40.0f);
  h.Tick();
  EXPECT_EQ(camera.GetMode(), before);
  EXPECT_NE(camera.GetFov(), 40.0f) << "the lens was reset";
  const ni::NiPoint3 vectors[] = {{0, -3, 10}, {0, -3, 10}, {1, 2, 3}};
  for (const ni::NiPoint3& v : vectors) {
    h.Tick();
    const ni::NiPoint3 got = camera.GetFixedVector();
    EXPECT_NEAR(got.x, v.x, 1e-5f);
    EXPECT_NEAR(got.y, v.y, 1e-5f);
    EXPECT_NEAR(got.z, v.z, 1e-5f);
    EXPECT_EQ(camera.GetMode(), game::Camera::kFixedVector);
  }
}

// A script's fixed vector on another object while the Player looks in first person: the
// Player's model shows again (the camera no longer looks from inside it).
TEST(CameraNativesTest, AFixedVectorOnAnotherObjectShowsTheFirstPersonPlayer) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  b.PushFloat(0.5f);
  b.Wait();
  CallNative(b, 242, {S("Watched"), 0.0f, -5.0f, 10.0f});
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.AddObject("Watched", 0);
  h.triggers().GetOrCreate("Watched");
  game::Player& player = *h.level().Player;
  game::Camera& camera = *h.level().CameraRef;
  h.Tick(10);  // the Player lands at "Start"
  player.actionBits = 0x20;  // the view toggle's bit, as the pad controls set it while the button is held
  player.UpdateFirstPersonView();
  ASSERT_TRUE(player.firstPerson);
  ASSERT_NE(player.Node->flags & ni::NiAVObject::kAppCulled, 0);
  h.Tick(30);
  ASSERT_EQ(camera.GetMode(), game::Camera::kFixedVector);
  EXPECT_EQ(player.Node->flags & ni::NiAVObject::kAppCulled, 0);
}

TEST(CameraNativesTest, StaticFogAndMagnets) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  CallNative(b, 237, {S("Unbound")});  // lens reset, mode kept
  WaitForNextTick(b);
  CallNative(b, 237, {S("BoxDoor")});
  CallNative(b, 254, {55.0f});
  CallNative(b, 253, {0.25f, 0.5f, 0.75f});
  CallNative(b, 258, {}, 0, 4);
  CallNative(b, 251, {S("Magnet01"), std::uint32_t{0x100}});  // only the low byte counts
  CallNative(b, 251, {S("BoxDoor"), std::uint32_t{1}});
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::Camera& camera = *h.level().CameraRef;
  const std::int32_t before = camera.GetMode();
  camera.SetFov(40.0f);
  h.Tick();
  EXPECT_EQ(camera.GetMode(), before);
  EXPECT_NE(camera.GetFov(), 40.0f) << "the lens was reset";
  h.Tick();
  EXPECT_EQ(camera.GetMode(), game::Camera::kStatic);
  EXPECT_EQ(camera.GetPosition(), (ni::NiPoint3{0, 0, 10}));
  EXPECT_EQ(h.GlobalFloat(0), 55.0f);
  EXPECT_EQ(camera.GetFogColor().g, 0.5f);
  EXPECT_FALSE(h.triggers().Find("Magnet01")->magnet);
  EXPECT_TRUE(h.triggers().Find("BoxDoor")->magnet);
}

}  // namespace
}  // namespace zov::script::test

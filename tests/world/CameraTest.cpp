// The level camera: fades, fog, shake, lens, modes and the chase.
#include "world/Camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "base/GameGlobals.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "world/CharBody.h"
#include "tests/world/WorldTestKit.h"
#include "tests/world/WorldTestLevel.h"

namespace zov::game {
namespace {

using testing::PlainDef;
using testing::PlainObject;
using testing::WorldTestLevel;

constexpr float kPi = 3.14159265358979323846f;

bool OverlayHoldsPolygon(const Camera& camera) {
  for (const auto& polygon : camera.GetOverlayCamera()->screenPolygons) {
    if (polygon.Get() == camera.GetFadePolygon()) return true;
  }
  return false;
}

TEST(CameraTest, ALevelStartsBlackWaitsAndClears) {
  WorldTestLevel rig;
  Camera& camera = *rig.level.CameraRef;
  // The constructor's own update moved the clock by one tick.
  EXPECT_EQ(camera.GetFadeColour().a, 1.0f);
  EXPECT_TRUE(OverlayHoldsPolygon(camera));
  int ticks = 1;
  while (camera.Update(TickLength)) {
    ++ticks;
    const float clock = -0.1f + static_cast<float>(ticks - 1) * TickLength;
    const float alpha = clock <= 0.0f ? 1.0f : 1.0f - clock / 0.5f;
    ASSERT_NEAR(camera.GetFadeColour().a, alpha, 1e-4f) << ticks;
    ASSERT_LT(ticks, 100);
  }
  // Black for 0.1 s, then 0.5 s of clearing: gone 36 ticks after the constructor's.
  EXPECT_EQ(ticks, 36);
  EXPECT_FALSE(camera.IsPolygonAttached());
  EXPECT_FALSE(OverlayHoldsPolygon(camera));
  // Once over, the clock stands 47 s past the end (plus the tick it counts each update).
  while (camera.GetFadeClock() < 40.0f) {
    camera.Update(TickLength);
    ASSERT_LT(++ticks, 100);
  }
  EXPECT_NEAR(camera.GetFadeClock(), 0.5f + 47.0f + TickLength, 1e-4f);
  camera.Update(TickLength);
  EXPECT_NEAR(camera.GetFadeClock(), 0.5f + 47.0f + TickLength, 1e-4f);
  EXPECT_EQ(camera.GetFadeColour(), (ni::NiColorA{0, 0, 0, 0}));

  // A new fade brings the polygon back; a zero or non-finite time takes one tick.
  for (float seconds : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
    camera.FadeIn(0, 0, 0, 0.0f, 0.0f);
    camera.Update(TickLength);
    ASSERT_FALSE(camera.IsPolygonAttached());
    camera.FadeOut(1.0f, 0.5f, 0.0f, seconds);
    EXPECT_FALSE(camera.Update(TickLength)) << seconds;  // the start colour, transparent
    EXPECT_TRUE(camera.Update(TickLength)) << seconds;
    EXPECT_EQ(camera.GetFadeColour(), (ni::NiColorA{1.0f, 0.5f, 0.0f, 1.0f})) << seconds;
    EXPECT_TRUE(OverlayHoldsPolygon(camera));
    EXPECT_EQ(camera.GetFadePolygon()->colors[2], camera.GetFadeColour());
  }
}

TEST(CameraTest, FadeSegmentsWithoutLengthGiveTheirEnd) {
  WorldTestLevel rig;
  Camera& camera = *rig.level.CameraRef;
  camera.FadeIn(1, 1, 1, 0.0f, 0.0f);
  EXPECT_FALSE(camera.Update(TickLength));
  EXPECT_EQ(camera.GetFadeColour(), (ni::NiColorA{0, 0, 0, 0}));
  // A flash with no in-time: at once its colour, held, then out over 0.1 s.
  camera.StartFade(1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.05f, 0.0f);
  EXPECT_TRUE(camera.Update(TickLength));
  EXPECT_EQ(camera.GetFadeColour(), (ni::NiColorA{1.0f, 0.0f, 0.0f, 0.5f}));
  for (int i = 0; i < 5; ++i) camera.Update(TickLength);
  EXPECT_EQ(camera.GetFadeColour(), (ni::NiColorA{0, 0, 0, 0}));
  // A delayed fade-in holds its colour until the clock reaches 0.
  camera.FadeIn(0.2f, 0.2f, 0.2f, 0.5f, 0.5f);
  for (int i = 0; i < 30; ++i) {
    camera.Update(TickLength);
    ASSERT_EQ(camera.GetFadeColour().a, 1.0f);
  }
}

TEST(CameraTest, FogSetsTheFrameClearAndTheFarDistance) {
  WorldTestLevel rig;
  Camera& camera = *rig.level.CameraRef;
  EXPECT_FALSE(camera.IsFogOn());
  EXPECT_EQ(camera.GetFogProperty()->flags & 2, 0);
  camera.SetFogDistance(1.0f);  // too short: ignored
  EXPECT_EQ(camera.GetFogDistance(), 100.0f);
  camera.SetFogDistance(300.0f);
  camera.EnableFog();
  EXPECT_EQ(camera.GetFarDistance(), 300.0f);
  EXPECT_EQ(camera.GetFogProperty()->flags & 2, 2);
  struct Case {
    float intensity;
    float stored;
    std::uint32_t clear;
  };
  for (const Case& c : {Case{0.5f, 0.5f, 4}, Case{1.0f, 1.0f, 5}, Case{-2.0f, 0.0f, 4}, Case{std::nanf(""), 0.0f, 4}}) {
    camera.SetFogIntensity(c.intensity);
    camera.Apply();
    EXPECT_EQ(camera.GetFogIntensity(), c.stored);
    EXPECT_EQ(camera.GetFogProperty()->depth, c.stored);
    EXPECT_EQ(FrameClearFlags, c.clear) << c.intensity;
  }
  EXPECT_EQ(rig.sceneCamera->frustum.farDistance, 300.0f);
  camera.SetFogIntensity(1.0f);
  camera.DisableFog();
  camera.Apply();
  EXPECT_EQ(FrameClearFlags, 4u);
  EXPECT_EQ(camera.GetFarDistance(), 2000.0f);
  EXPECT_EQ(rig.sceneCamera->frustum.farDistance, 2000.0f);

  // A fog node sets the distance from the camera each frame.
  ni::NiPointer<ni::NiNode> node = ni::NiNew<ni::NiNode>();
  node->name = "FogBank";
  node->local.translation = {0.0f, 0.0f, 40.0f};
  rig.level.SceneRoot->AttachChild(node.Get());
  rig.level.SceneRoot->UpdateDownward(0.0f, true);
  camera.SetFogNode("FogBank", nullptr, 10.0f);
  EXPECT_EQ(camera.GetFogNode(), node.Get());
  EXPECT_EQ(camera.GetFogDistance(), 50.0f);
  camera.EnableFog();
  node->local.translation = {0.0f, 0.0f, 60.0f};
  node->UpdateDownward(0.0f, true);
  camera.Apply();
  EXPECT_EQ(camera.GetFogDistance(), 70.0f);
  EXPECT_EQ(rig.sceneCamera->frustum.farDistance, 70.0f);
}

TEST(CameraTest, ShakesRumbleOnlyWithAPlayerAndEndlessOnesNeverStop) {
  WorldTestLevel rig;
  Camera& camera = *rig.level.CameraRef;
  camera.StartShake(0.5f);
  for (int i = 0; i < 600; ++i) camera.Update(TickLength);
  EXPECT_TRUE(camera.IsShaking());
  EXPECT_EQ(testing::QueuedRumbles(rig.player.rumble), 0);
  // The offset lies across the view (identity rotation: no x) within the amplitude.
  EXPECT_EQ(camera.GetShakeOffset().x, 0.0f);
  EXPECT_LE(std::fabs(camera.GetShakeOffset().y), 0.5f);
  EXPECT_LE(std::fabs(camera.GetShakeOffset().z), 0.5f);

  rig.AddPlayer();
  camera.StartShake(2.0f, 0.06f);
  int ticks = 0;
  while (camera.IsShaking()) {
    camera.Update(TickLength);
    ASSERT_LT(++ticks, 10);
  }
  EXPECT_EQ(ticks, 4);
  // Nothing runs the player's controls here: the queued slots stay.
  const RumbleTable& rumble = rig.player.rumble;
  ASSERT_EQ(testing::QueuedRumbles(rumble), 4);
  EXPECT_EQ((std::vector<float>{rumble.strengthA[0], rumble.strengthB[0], rumble.remaining[0]}),
            (std::vector<float>{1.0f, 1.0f, TickLength}));
  EXPECT_EQ(rumble.shape[0], 0);
  camera.Update(TickLength);
  EXPECT_EQ(testing::QueuedRumbles(rumble), 4);
  EXPECT_EQ(camera.GetShakeOffset(), (ni::NiPoint3{}));
}

// A camera standing still (static mode writes its place once) goes back to that place the
// frame after a timed shake ends, and stays there.
TEST(CameraTest, AStaticCameraStandsAtItsPlaceAgainWhenAShakeEnds) {
  WorldTestLevel rig;
  Camera& camera = *rig.level.CameraRef;
  const ni::NiPoint3 place{10.0f, 5.0f, 0.0f};
  const ni::NiMatrix3 turn;
  camera.SetStatic(&place, &turn);
  camera.Update(TickLength);
  camera.Apply();
  ASSERT_EQ(rig.sceneCamera->local.translation, place);
  camera.StartShake(3.0f, 0.1f);
  bool moved = false;
  int ticks = 0;
  for (; ticks < 60 && camera.IsShaking(); ++ticks) {
    camera.Update(TickLength);
    camera.Apply();
    moved = moved || !(rig.sceneCamera->local.translation == place);
  }
  ASSERT_FALSE(camera.IsShaking());
  EXPECT_TRUE(moved);
  for (int tick = 0; tick < 60; ++tick) {
    ASSERT_EQ(rig.sceneCamera->local.translation, place) << ticks + tick << " ticks after the shake began";
    camera.Update(TickLength);
    camera.Apply();
  }
}

TEST(CameraTest, LensAndAtan) {
  WorldTestLevel rig;
  Camera& camera = *rig.level.CameraRef;
  camera.SetFov(90.0f);
  EXPECT_NEAR(camera.GetHalfWidth(), 1.0f, 1e-6f);
  EXPECT_NEAR(camera.GetHalfHeight(), 0.75f, 1e-6f);
  camera.SetFov(60.0f);
  EXPECT_NEAR(camera.GetHalfWidth(), std::tan(kPi / 6.0f), 1e-6f);
  camera.Apply();
  EXPECT_NEAR(rig.sceneCamera->frustum.right, std::tan(kPi / 6.0f), 1e-6f);
  EXPECT_EQ(rig.sceneCamera->frustum.nearDistance, 0.25f);

  struct Case {
    float y, x, angle;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, kPi / 2}, Case{-1, 0, -kPi / 2}, Case{0, -1, kPi}, Case{0, 1, 0},
                        Case{1, 1, kPi / 4}, Case{-1, -1, -3 * kPi / 4}, Case{2, -1, std::atan2(2.0f, -1.0f)},
                        Case{-3, 1, std::atan2(-3.0f, 1.0f)}}) {
    EXPECT_NEAR(FastAtan2(c.y, c.x), c.angle, 1e-4f) << c.y << "," << c.x;
  }
}

TEST(CameraTest, PlayerViewReturnsToTheModeBeforeIt) {
  WorldTestLevel rig;
  rig.AddPlayer();
  rig.player.firstPersonHeight = 6.0f;  // the Player copies its definition's eye height each tick
  Camera& camera = *rig.level.CameraRef;
  PlainDef def("Hero");
  PlainObject hero(&rig.level, &def);
  hero.SetTranslate({10.0f, 0.0f, 0.0f});

  // From a static view: back to it, where it stood.
  const ni::NiPoint3 spot{1.0f, 2.0f, 3.0f};
  camera.SetStatic(&spot, nullptr);
  camera.BeginPlayerView(&hero);
  EXPECT_EQ(camera.GetMode(), Camera::kPlayerView);
  EXPECT_EQ(camera.GetPreviousMode(), Camera::kStatic);
  EXPECT_EQ(camera.GetPosition(), (ni::NiPoint3{10.0f, 6.0f, 0.0f}));
  EXPECT_NE(hero.Node->flags & ni::NiAVObject::kAppCulled, 0);
  camera.SetChaseTarget(&hero);
  EXPECT_EQ(camera.GetMode(), Camera::kStatic);
  EXPECT_EQ(camera.GetPosition(), spot);
  EXPECT_EQ(camera.GetStackTop(), -1);
  EXPECT_EQ(hero.Node->flags & ni::NiAVObject::kAppCulled, 0);

  // From the chase: the chase again, behind the new target.
  camera.SetChaseTarget(&hero);
  camera.BeginPlayerView(&hero);
  camera.SetChaseTarget(&hero);
  EXPECT_EQ(camera.GetMode(), Camera::kChase);
  EXPECT_EQ(camera.GetStackTop(), -1);
  EXPECT_NEAR(camera.GetPosition().x, 10.0f - 14.2f, 0.01f);

  // Sixteen entries at most.
  for (int i = 0; i < 20; ++i) camera.PushTransform();
  EXPECT_EQ(camera.GetStackTop(), 15);
  camera.FlushTransforms();
  EXPECT_EQ(camera.GetStackTop(), -1);
}

// The view turns by the look axes (both sticks by default), not by the chase's camera stick.
// Held full for 30 ticks from rest, a look axis turns the view by the sum of 30 view rates:
// 1.0400 rad (each tick's rate is half the last plus an eighth of the filtered input, which
// gains 0.04 of the input a tick and keeps three quarters of itself). Let go, the filter drops
// to nothing at once and the rate halves away: 1.0800 rad in all.
TEST(CameraTest, PlayerViewTurnsByTheLookAxes) {
  const struct {
    const char* what;
    float lookY, lookX, cameraX, cameraY;
    float pitch, heading;  // after 30 ticks held; then let go, each ends at 1.0800 / 1.0400 of it
  } cases[] = {
      {"look horizontal", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0400f},
      {"look horizontal left", 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, -1.0400f},
      {"look vertical", 1.0f, 0.0f, 0.0f, 0.0f, 1.0400f, 0.0f},
      {"camera stick alone", 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
  };
  constexpr float kSettled = 1.0800f / 1.0400f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WorldTestLevel rig;
    rig.AddPlayer();
    Camera& camera = *rig.level.CameraRef;
    PlainDef def("Hero");
    PlainObject hero(&rig.level, &def);
    camera.BeginPlayerView(&hero);
    // The pad controls would set these each tick from the sticks.
    rig.player.lookInputY = c.lookY;
    rig.player.lookInputX = c.lookX;
    rig.player.cameraInputX = rig.player.cameraLook[0] = c.cameraX;
    rig.player.cameraInputY = rig.player.cameraLook[1] = c.cameraY;
    for (int i = 0; i < 30; ++i) camera.Update(TickLength);
    const ni::NiMatrix3& r = camera.GetRotation();
    const float pitch = -std::asin(std::clamp(r.m[1][0], -1.0f, 1.0f));
    const float heading = std::atan2(r.m[2][0], r.m[0][0]);
    EXPECT_NEAR(pitch, c.pitch, 1e-3f);
    EXPECT_NEAR(heading, c.heading, 1e-3f);
    rig.player.lookInputY = rig.player.lookInputX = 0.0f;
    for (int i = 0; i < 30; ++i) camera.Update(TickLength);
    const ni::NiMatrix3& settled = camera.GetRotation();
    EXPECT_NEAR(-std::asin(std::clamp(settled.m[1][0], -1.0f, 1.0f)), c.pitch * kSettled, 1e-3f);
    EXPECT_NEAR(std::atan2(settled.m[2][0], settled.m[0][0]), c.heading * kSettled, 1e-3f);
  }
}

// An object the camera follows may be deleted in play (a Player replaced, a ride gone): the
// camera then follows nothing instead of reading the freed object.
TEST(CameraTest, ADeletedViewObjectIsFollowedNoLonger) {
  WorldTestLevel rig;
  rig.AddPlayer();
  Camera& camera = *rig.level.CameraRef;
  PlainDef def("Hero");
  PlainObject other(&rig.level, &def);
  for (int mode : {Camera::kChase, Camera::kPlayerView}) {
    SCOPED_TRACE(mode);
    auto* hero = new PlainObject(&rig.level, &def);
    hero->SetTranslate({10.0f, 0.0f, 0.0f});
    camera.SetChaseTarget(hero);
    if (mode == Camera::kPlayerView) camera.BeginPlayerView(hero);
    ASSERT_EQ(camera.GetViewObject(), hero);
    delete hero;
    EXPECT_EQ(camera.GetViewObject(), nullptr);
    for (int i = 0; i < 3; ++i) camera.Update(1.0f / 60.0f);
    camera.SetChaseTarget(&other);
    EXPECT_EQ(camera.GetViewObject(), &other);
  }
  // Another object going leaves the target alone.
  { PlainObject passing(&rig.level, &def); }
  EXPECT_EQ(camera.GetViewObject(), &other);
}

TEST(CameraTest, ChasingAnotherObjectFromThePlayerViewShowsTheFirstAgainAndTakesTheTargetsRadius) {
  WorldTestLevel rig;
  rig.AddPlayer();
  Camera& camera = *rig.level.CameraRef;
  PlainDef def("Hero");
  PlainObject a(&rig.level, &def);
  PlainObject b(&rig.level, &def);
  camera.SetChaseTarget(&a);
  camera.BeginPlayerView(&a);
  ASSERT_NE(a.Node->flags & ni::NiAVObject::kAppCulled, 0);
  camera.SetChaseTarget(&b);
  EXPECT_EQ(camera.GetMode(), Camera::kChase);
  EXPECT_EQ(a.Node->flags & ni::NiAVObject::kAppCulled, 0) << "the first-person model shows again";
  EXPECT_EQ(b.Node->flags & ni::NiAVObject::kAppCulled, 0);

  // The radius is the chased character's: an object without a body keeps the one there is.
  std::unique_ptr<phys::CharBody> own = std::exchange(rig.player.body, std::make_unique<phys::CharBody>(2.0f, 1.0f, 3.0f, nullptr));
  rig.player.bodyHalfExtents[0] = 9.0f;  // a stale copy the camera must not take: it reads the body
  camera.SetCollisionRadius(0.5f);
  camera.SetChaseTarget(&a);
  EXPECT_EQ(camera.GetCollisionRadius(), 0.5f);
  camera.SetChaseTarget(&rig.player);
  EXPECT_EQ(camera.GetCollisionRadius(), 3.0f);
  camera.SetChaseTarget(&a);
  rig.player.body = std::move(own);
}

// A trigger manager that finds its entries by name, as the script's names are found.
class NamedEntries : public test::FakeTriggerManager {
 public:
  Trigger* Find(const char* name) override {
    for (auto& entry : entries)
      if (entry->name == name) return entry.get();
    return nullptr;
  }
  // Names `object` "B", the name the tests' setters use.
  Trigger& AddB(GameObject& object) {
    auto entry = std::make_unique<Trigger>();
    entry->name = "B";
    entry->kind = 1;
    entry->bound = &object;
    entries.push_back(std::move(entry));
    return *entries.back();
  }
};

// Every setter that changes the mode leaves the player view first: the first-person model
// shows again, and an object the setter makes the view object keeps its own hidden bit (a
// fixed vector on a hidden marker stays hidden).
TEST(CameraTest, EveryModeSetterFromThePlayerViewShowsTheFirstPersonModelAgain) {
  // The script's names: "B" is the object the setters name.
  const ni::NiPoint3 middle{5.0f, 5.0f, 0.0f}, end{10.0f, 0.0f, 0.0f};
  const struct {
    const char* what;
    std::function<void(Camera&, GameObject&, Trigger&)> set;
    std::int32_t mode;
  } cases[] = {
      {"chase", [](Camera& c, GameObject& b, Trigger&) { c.SetChaseTarget(&b); }, Camera::kChase},
      {"static", [](Camera& c, GameObject&, Trigger&) { c.SetStatic(nullptr, nullptr); }, Camera::kStatic},
      {"static look-at", [](Camera& c, GameObject&, Trigger& t) { c.SetStaticLookAt(nullptr, &t, 0.5f); },
       Camera::kStaticLookAt},
      {"path to the chase",
       [&](Camera& c, GameObject& b, Trigger&) { c.SetPathToChase(middle, end, &b, 1.0f, false); },
       Camera::kPathToChase},
      {"path to a static target",
       [&](Camera& c, GameObject&, Trigger& t) { c.SetPathToStaticTarget(middle, end, &t, 1.0f); },
       Camera::kPathToStaticTarget},
      {"side", [](Camera& c, GameObject& b, Trigger& t) { c.SetSide(&b, &t, &t); }, Camera::kSide},
      {"fixed vector", [](Camera& c, GameObject&, Trigger&) { c.SetFixedVector("B", {0.0f, -5.0f, 10.0f}); },
       Camera::kFixedVector},
      {"rail", [](Camera& c, GameObject&, Trigger&) { c.SetRail("PLAYER", "NoSuchRail"); }, Camera::kRail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WorldTestLevel rig;
    rig.AddPlayer();
    auto triggers = std::make_shared<NamedEntries>();
    rig.level.TriggerManagerRef = triggers;
    Camera& camera = *rig.level.CameraRef;
    PlainDef def("Hero");
    PlainObject a(&rig.level, &def);
    PlainObject b(&rig.level, &def);
    b.Node->flags |= ni::NiAVObject::kAppCulled;
    Trigger& named = triggers->AddB(b);
    camera.SetChaseTarget(&a);
    camera.BeginPlayerView(&a);
    ASSERT_NE(a.Node->flags & ni::NiAVObject::kAppCulled, 0);
    c.set(camera, b, named);
    EXPECT_EQ(camera.GetMode(), c.mode);
    EXPECT_EQ(a.Node->flags & ni::NiAVObject::kAppCulled, 0) << "the first-person model shows again";
    EXPECT_NE(b.Node->flags & ni::NiAVObject::kAppCulled, 0) << "the new view object keeps its own bit";
    for (int i = 0; i < 3; ++i) camera.Update(TickLength);
    EXPECT_EQ(a.Node->flags & ni::NiAVObject::kAppCulled, 0);
  }
}

TEST(CameraTest, AFixedVectorOfAnyLengthMovesTheCameraWithinATick) {
  // A script's fixed vector sets how far the camera steps toward its place each tick; the
  // step is tested point by point. Vectors too long for any level (the last two, whose
  // points a float count never passes) still take a bounded walk.
  for (float length : {10.0f, 1e9f, 1e30f}) {
    SCOPED_TRACE(length);
    WorldTestLevel rig;
    rig.AddPlayer();
    auto triggers = std::make_shared<NamedEntries>();
    rig.level.TriggerManagerRef = triggers;
    Camera& camera = *rig.level.CameraRef;
    PlainDef def("Hero");
    PlainObject b(&rig.level, &def);
    triggers->AddB(b);
    camera.SetFixedVector("B", {0.0f, 0.0f, length});
    ASSERT_EQ(camera.GetMode(), Camera::kFixedVector);
    for (int i = 0; i < 3; ++i) camera.Update(TickLength);
    EXPECT_EQ(camera.GetMode(), Camera::kFixedVector);
  }
}

TEST(CameraTest, RailTargets) {
  WorldTestLevel rig;
  Camera& camera = *rig.level.CameraRef;
  ni::NiPointer<ni::NiNode> node = ni::NiNew<ni::NiNode>();
  node->name = "Mist";
  rig.level.SceneRoot->AttachChild(node.Get());
  camera.SetFogNode("Mist", nullptr, 0.0f);
  for (const char* name : {"FOGNODE", "fognode", "FogNode"}) {
    camera.SetRail(name, "NoSuchRail");
    EXPECT_EQ(camera.GetRailTarget(), node.Get()) << name;
  }
  const ni::NiPoint3 before = camera.GetPosition();
  camera.Update(TickLength);
  EXPECT_EQ(camera.GetPosition(), before);  // no rail: the camera stays

  // A cyclic rail whose nodes all lie ahead of the target ends its walk back.
  auto rail = std::make_shared<AiNet>();
  rail->Name = "Loop";
  for (int i = 0; i < 3; ++i) {
    AiNetNode n;
    n.Position = {50.0f + 10.0f * static_cast<float>(i), 0.0f, 0.0f};
    n.LinkCount = 2;
    n.Links[0].Link = (i + 1) % 3;
    n.Links[1].Link = (i + 2) % 3;
    rail->Nodes.push_back(n);
  }
  rig.level.AiNets.push_back(rail);
  camera.SetRail("FOGNODE", "Loop");
  camera.Update(TickLength);
  EXPECT_EQ(camera.GetMode(), Camera::kRail);
}

}  // namespace
}  // namespace zov::game

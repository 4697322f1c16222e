// The chase camera: following, snapping behind the character, and staying out of walls.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "base/GameGlobals.h"
#include "script/TriggerManager.h"
#include "tests/fixtures/PhysicsScene.h"
#include "tests/world/PhysicsTestScene.h"
#include "tests/world/WorldTestLevel.h"
#include "world/Camera.h"
#include "world/Physic.h"
#include "world/StageRecords.h"
#include "world/TriangleRef.h"

namespace zov::game {
namespace {

using fixtures::PhysicsSceneBuilder;

// Camera magnets at fixed places.
class MagnetHandles : public TriggerManager {
 public:
  Trigger* FindByObject(GameObject*) override { return nullptr; }
  void BindObject(GameObject*) override {}
  void RebindAll() override {}
  ni::NiPoint3 GetPosition(Trigger* entry) override { return positions[entry]; }
  Trigger* Find(const char*) override { return nullptr; }
  Trigger* GetOrCreate(const char*) override { return nullptr; }
  const std::vector<Trigger*>& GetMagnets() override { return magnets; }
  void Add(const ni::NiPoint3& at) {
    auto entry = std::make_unique<Trigger>();
    entry->magnet = true;
    spots.push_back(std::make_unique<Waypoint>(Waypoint{at, 0.0f, "Magnet"}));
    entry->bound = spots.back().get();  // its waypoint, as the trigger manager binds a magnet
    positions[entry.get()] = at;
    magnets.push_back(entry.get());
    owned.push_back(std::move(entry));
  }
  std::map<Trigger*, ni::NiPoint3> positions;
  std::vector<Trigger*> magnets;
  std::vector<std::unique_ptr<Trigger>> owned;
  std::vector<std::unique_ptr<Waypoint>> spots;
};

struct ChaseRig : testing::WorldTestLevel {
  ChaseRig() : def("Hero"), hero(&level, &def) {
    AddPlayer();
    // The hero has no body of its own, so the chase keeps this radius.
    level.CameraRef->SetCollisionRadius(1.0f);
    // The hero stands at the origin facing +x.
    level.CameraRef->SetChaseTarget(&hero);
  }
  Camera& camera() { return *level.CameraRef; }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) camera().Update(TickLength);
  }

  testing::PlainDef def;
  testing::PlainObject hero;
};

// Distance from the point to the nearest triangle the camera does not pass through.
float Clearance(const ni::NiPoint3& point, float radius) {
  float nearest = 1e9f;
  for (const phys::TriangleRef& t : phys::Physic::QueryTriangles(point, radius, phys::Physic::kQueryCamera)) {
    if ((*t.GetFlags() & phys::kTriangleCameraPasses) != 0) continue;
    const ni::NiPoint3 corners[3] = {*t.GetVertex(0), *t.GetVertex(1), *t.GetVertex(2)};
    const ni::NiPoint3 n = t.GetNormal();
    ni::NiPoint3 q = point - n * (point - corners[0]).Dot(n);
    phys::ClosestPointOnTriangle(q, corners);
    const ni::NiPoint3 d = point - q;
    nearest = std::min(nearest, std::sqrt(d.Dot(d)));
  }
  return nearest;
}

TEST(ChaseCameraTest, SnapsStraightBehindInTheOpen) {
  ChaseRig rig;
  const ni::NiPoint3 p = rig.camera().GetPosition();
  EXPECT_EQ(rig.camera().GetCollisionRadius(), 1.0f);
  EXPECT_NEAR(p.x, -14.2f, 1e-3f);
  EXPECT_NEAR(p.y, 5.526f + 5.89f, 1e-3f);
  EXPECT_NEAR(p.z, 0.0f, 1e-3f);
  EXPECT_EQ(rig.camera().GetLookAt(), (ni::NiPoint3{0.0f, 5.526f, 0.0f}));

  // After a teleport far beyond twice the distance, one tick puts it behind again.
  rig.Ticks(10);
  rig.hero.SetTranslate({200.0f, 0.0f, 50.0f});
  rig.Ticks(1);
  EXPECT_NEAR(rig.camera().GetPosition().x, 200.0f - 14.2f, 1e-3f);
  EXPECT_NEAR(rig.camera().GetPosition().z, 50.0f, 1e-3f);
}

TEST(ChaseCameraTest, ATickRunsTwoOrbitStepsOfAHundredthOfASecond) {
  ChaseRig rig;
  // Four units below the wanted height: each 0.01 s step closes 2 % of what is left.
  const float wanted = 5.526f + 5.89f;
  const ni::NiPoint3 spot{-14.2f, wanted - 4.0f, 0.0f};
  rig.camera().SetStatic(&spot, nullptr);
  rig.camera().SetChaseTarget(&rig.hero);  // from a static view: no snap
  rig.Ticks(1);
  const float twoSteps = 4.0f * 0.02f + 4.0f * 0.98f * 0.02f;
  EXPECT_NEAR(rig.camera().GetPosition().y, spot.y + twoSteps, 1e-4f);
}

TEST(ChaseCameraTest, AWallBehindLetsASideWin) {
  PhysicsSceneBuilder builder;
  builder.AddWall(-3.0f, 40.0f, -3.0f, -40.0f, -10.0f, 30.0f);  // across x = -3, facing +x
  phys::testing::QueryStateGuard guard;
  auto scene = phys::testing::LoadPhysicsScene(builder);
  ChaseRig rig;
  rig.camera().SnapChase();
  const ni::NiPoint3 p = rig.camera().GetPosition();
  // Behind reaches 3.25 units (score 3.25); to the side all 15.4 at weight 0.5 wins.
  EXPECT_GT(p.x, -3.0f);
  EXPECT_NEAR(std::fabs(p.z), 14.2f, 0.2f);
}

// The followed character's health counts: without any left the chase freezes where it is,
// while the level Player's health does not stop a chase that follows another object.
TEST(ChaseCameraTest, AFollowedCharacterWithoutHealthFreezes) {
  for (const bool followPlayer : {true, false}) {
    SCOPED_TRACE(followPlayer ? "following the player" : "following another object");
    ChaseRig rig;
    GameObject& followed = followPlayer ? static_cast<GameObject&>(rig.player) : rig.hero;
    rig.camera().SetChaseTarget(&followed);
    rig.Ticks(5);
    const ni::NiPoint3 before = rig.camera().GetPosition();
    rig.player.health = 0.0f;  // as the last hit leaves it
    followed.SetTranslate({5.0f, 0.0f, 5.0f});
    rig.Ticks(30);
    EXPECT_EQ(rig.camera().GetPosition() == before, followPlayer);
    rig.player.health = 10.0f;
    const ni::NiPoint3 frozen = rig.camera().GetPosition();
    rig.Ticks(1);
    EXPECT_NE(rig.camera().GetPosition(), frozen);
  }
}

TEST(ChaseCameraTest, PushOutKeepsTheRadiusAndEasesOutOfTheBand) {
  PhysicsSceneBuilder builder;
  builder.AddWall(0.0f, 10.0f, 0.0f, -10.0f, -10.0f, 10.0f);  // across x = 0, facing +x
  builder.AddWall(20.0f, -10.0f, 20.0f, 10.0f, -10.0f, 10.0f, fixtures::kTriCameraPasses);  // facing -x
  phys::testing::QueryStateGuard guard;
  auto scene = phys::testing::LoadPhysicsScene(builder);
  ChaseRig rig;
  Camera& camera = rig.camera();
  camera.SetCollisionRadius(1.0f);
  struct Case {
    float x;
    bool hard;
    float after;
  };
  // Inner radius 1, outer 3: inside 1 the point goes out to 1; in the band it moves
  // 0.3 of the way; beyond, and by a wall the camera passes, it stays. The points lie
  // by a corner of the walls' quads, away from the diagonal both triangles share.
  for (const Case& c : {Case{0.5f, true, 1.0001f}, Case{1.5f, false, 1.5f + (1.5001f / 2.0f) * 0.3f},
                        Case{3.5f, false, 3.5f}, Case{19.5f, false, 19.5f}}) {
    ni::NiPoint3 point{c.x, -7.0f, -7.0f};
    EXPECT_EQ(camera.PushOut(point), c.hard) << c.x;
    EXPECT_NEAR(point.x, c.after, 1e-4f) << c.x;
    EXPECT_NEAR(point.y, -7.0f, 1e-5f);
    EXPECT_NEAR(point.z, -7.0f, 1e-5f);
  }
  // Over several calls the band lets go slowly, never all at once.
  ni::NiPoint3 point{1.2f, -7.0f, -7.0f};
  float last = point.x;
  for (int i = 0; i < 5; ++i) {
    camera.PushOut(point);
    EXPECT_GT(point.x, last);
    EXPECT_LT(point.x - last, 0.6f);
    last = point.x;
  }
  EXPECT_GE(Clearance(point, 3.0f), 1.0f);
}

TEST(ChaseCameraTest, ABlockedViewStopsTheChase) {
  struct Case {
    bool hold;
    fixtures::PhysicsSceneBuilder::Point min, max;  // the block between the camera and the hero
    float facing;  // the hero's heading about y
  };
  // Turning (the hold state), the camera orbits a block round the hero and stays blocked.
  // Without turning, a blocked view starts a recentre whose ray would find a block round
  // the hero and bring the camera inside; a pillar between them, with the hero facing the
  // camera, leaves the point behind in the open.
  const Case cases[] = {{true, {-3.0f, 0.0f, -3.0f}, {3.0f, 20.0f, 3.0f}, 0.0f},
                        {false, {-8.0f, 0.0f, -3.0f}, {-5.0f, 20.0f, 3.0f}, 3.14159265f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hold ? "hold" : "no hold");
    PhysicsSceneBuilder builder;
    builder.AddBlock(c.min, c.max);
    phys::testing::QueryStateGuard guard;
    auto scene = phys::testing::LoadPhysicsScene(builder);
    ChaseRig rig;
    ni::NiMatrix3 heading;
    ni::NiMatrix3::FromAxisAngle(heading, c.facing, 0.0f, 1.0f, 0.0f);
    rig.hero.SetRotate(heading);
    const ni::NiPoint3 spot{-14.0f, 11.0f, 0.0f};
    rig.camera().SetStatic(&spot, nullptr);
    rig.camera().SetChaseTarget(&rig.hero);  // from a static view: no snap
    rig.player.cameraLook[0] = c.hold ? 1.0f : 0.0f;  // turning holds the chase
    const float limit = c.hold ? 5.0f : 2.0f;
    int ticks = 0;
    while (rig.camera().GetBlockedTime() <= limit + 0.1f) {
      rig.Ticks(1);
      ASSERT_LT(++ticks, 1000);
    }
    const ni::NiPoint3 frozen = rig.camera().GetPosition();
    rig.Ticks(20);
    EXPECT_EQ(rig.camera().GetPosition(), frozen);
  }
}

// A recentre toward a wall behind the character brings the camera in while it turns, so
// it does not end up against the wall.
TEST(ChaseCameraTest, ARecentreTowardAWallShortensTheWantedDistance) {
  PhysicsSceneBuilder builder;
  builder.AddWall(-6.0f, 40.0f, -6.0f, -40.0f, -10.0f, 30.0f);  // across x = -6, facing +x
  phys::testing::QueryStateGuard guard;
  for (const bool wall : {false, true}) {
    SCOPED_TRACE(wall ? "wall behind" : "open");
    phys::testing::PhysicsTestScene scene;
    if (wall) scene = phys::testing::LoadPhysicsScene(builder);
    ChaseRig rig;
    const ni::NiPoint3 side{0.0f, 5.526f + 5.89f, -14.2f};  // at the hero's side, the wall out of view
    rig.camera().SetStatic(&side, nullptr);
    rig.camera().SetChaseTarget(&rig.hero);
    rig.Ticks(120);  // the smoothed facing settles on +x
    rig.camera().RequestRecentre();
    rig.Ticks(10);
    ni::NiPoint3 offset = rig.camera().GetPosition() - (rig.hero.GetTranslate() + ni::NiPoint3{4.375f, 0.0f, 0.0f});
    offset.y = 0.0f;
    // The ray from the target toward the point behind meets the wall 7 units out: 6 wanted,
    // closed at 1.5 a tick. In the open the camera keeps the chase distance.
    EXPECT_NEAR(std::sqrt(offset.Dot(offset)), wall ? 8.9f : 14.2f, 0.5f);
  }
}

// The orbit is damped by how squarely the camera stands behind or in front of the
// character; while recentring, a camera in front turns undamped, as one at its side does.
TEST(ChaseCameraTest, ARecentreTurnsACameraInFrontUndamped) {
  float turned[2] = {};
  for (const int side : {0, 1}) {
    ChaseRig rig;
    // On the hero's line, behind (-x) or in front (+x): either way the recentre's drive is
    // the bare 120 (the point behind lies on the same line).
    const float x = side == 0 ? -14.2f : 14.2f;
    const ni::NiPoint3 spot{x, 5.526f + 5.89f, 0.0f};
    rig.camera().SetStatic(&spot, nullptr);
    rig.camera().SetChaseTarget(&rig.hero);
    rig.camera().RequestRecentre();
    rig.Ticks(1);
    // The turn about the look point, which the first tick's smoothed facing (0.05 of +x)
    // puts 0.05 x 4.375 ahead of the hero.
    const ni::NiPoint3 p = rig.camera().GetPosition();
    turned[side] = std::atan2(std::fabs(p.z), std::fabs(p.x - 0.05f * 4.375f));
  }
  // Two undamped steps of 0.01 s from rest at drive 120: (0.1164 + 0.229308) x 0.01.
  EXPECT_NEAR(turned[1], 0.00345708f, 2e-6f);
  // Behind, both steps are damped by 1 - 0.1 x sqrt(0.05).
  EXPECT_LT(turned[0], turned[1] * 0.98f);
}

// The angle by which the engine's rotation about the vertical axis takes the horizontal
// direction of `from` to that of `to` (positive takes +x toward +z).
float TurnAboutVertical(const ni::NiPoint3& from, const ni::NiPoint3& to) {
  return std::atan2(from.x * to.z - from.z * to.x, from.x * to.x + from.z * to.z);
}

// A recentre brings a camera at either side of the character round behind it, and the
// look stick orbits the camera against the engine's turn by the stick's sign.
TEST(ChaseCameraTest, TheOrbitTurnsTheWayItsDriveAsks) {
  for (const float side : {-1.0f, 1.0f}) {
    SCOPED_TRACE(side < 0.0f ? "camera at -z" : "camera at +z");
    ChaseRig rig;
    const ni::NiPoint3 spot{0.0f, 5.526f + 5.89f, side * 14.2f};
    rig.camera().SetStatic(&spot, nullptr);
    rig.camera().SetChaseTarget(&rig.hero);
    rig.Ticks(120);  // the smoothed facing settles on +x
    // The angle between the camera's view of the look point and the hero's facing.
    const auto offAxis = [&] {
      const ni::NiPoint3 toLook = rig.camera().GetLookAt() - rig.camera().GetPosition();
      return std::fabs(TurnAboutVertical({1.0f, 0.0f, 0.0f}, toLook));
    };
    const float start = offAxis();
    ASSERT_GT(start, 1.0f);
    rig.camera().RequestRecentre();
    rig.Ticks(10);
    EXPECT_LT(offAxis(), start - 0.1f);
    rig.Ticks(110);
    EXPECT_LT(offAxis(), 0.25f);
    EXPECT_LT(rig.camera().GetPosition().x, -5.0f);  // behind the hero, not in front
  }
  for (const float stick : {1.0f, -1.0f}) {
    SCOPED_TRACE(stick > 0.0f ? "stick +" : "stick -");
    ChaseRig rig;  // snapped behind the hero
    const ni::NiPoint3 before = rig.camera().GetPosition() - rig.camera().GetLookAt();
    rig.player.cameraLook[0] = stick;
    rig.Ticks(30);
    const float turned = TurnAboutVertical(before, rig.camera().GetPosition() - rig.camera().GetLookAt());
    EXPECT_LT(turned * stick, -0.1f);
  }
}

// The chase places the camera by its look-at point; each drawn frame the rotation is taken
// from that look, so what reads the rotation (the shake, a pushed transform) has the view
// as it turns, not the one the last mode that set it left.
TEST(ChaseCameraTest, ItsRotationFollowsTheViewWhileItOrbits) {
  ChaseRig rig;
  Camera& camera = rig.camera();
  const auto viewOf = [](const ni::NiPoint3& from, const ni::NiPoint3& to) {
    const ni::NiPoint3 d = to - from;
    return d * (1.0f / std::sqrt(d.Dot(d)));
  };
  camera.Apply();
  const ni::NiPoint3 first = camera.GetRotation().GetColumn(0);
  rig.player.cameraLook[0] = 1.0f;  // the look stick held right orbits the chase
  for (int frame = 0; frame < 60; ++frame) {
    rig.Ticks(1);
    camera.Apply();
    const ni::NiPoint3 view = viewOf(camera.GetPosition(), camera.GetLookAt());
    ASSERT_GT(camera.GetRotation().GetColumn(0).Dot(view), 0.9999f) << "frame " << frame;
  }
  EXPECT_LT(camera.GetRotation().GetColumn(0).Dot(first), 0.9f) << "the chase turned";
}

TEST(ChaseCameraTest, InWaterTheWantedPointComesInFrontOfTheWall) {
  PhysicsSceneBuilder builder;
  builder.AddWall(-5.0f, -10.0f, -5.0f, 10.0f, -10.0f, 20.0f);  // across x = -5, facing +x
  phys::testing::QueryStateGuard guard;
  auto scene = phys::testing::LoadPhysicsScene(builder);
  ChaseRig rig;
  rig.camera().SetCollisionRadius(1.0f);
  // The wall stands 5 units in front of the target: the point comes to 3.99, then out to
  // the 4 units a camera in water keeps at least.
  ni::NiPoint3 point{-14.0f, 5.5f, 0.0f};
  float distance = 14.0f;
  rig.camera().HugWater(point, distance, {0.0f, 5.5f, 0.0f});
  EXPECT_NEAR(point.x, -4.0f, 1e-4f);
  EXPECT_NEAR(point.y, 5.5f, 1e-4f);
  EXPECT_EQ(distance, 4.0f);
  // Without a wall between them nothing moves.
  ni::NiPoint3 open{14.0f, 5.5f, 0.0f};
  float reach = 14.0f;
  rig.camera().HugWater(open, reach, {0.0f, 5.5f, 0.0f});
  EXPECT_EQ(open, (ni::NiPoint3{14.0f, 5.5f, 0.0f}));
  EXPECT_EQ(reach, 14.0f);
}

TEST(ChaseCameraTest, AMagnetBehindTakesTheWantedPoint) {
  ChaseRig rig;
  auto handles = std::make_shared<MagnetHandles>();
  handles->Add({20.0f, 8.0f, 0.0f});   // ahead of the character: never taken
  handles->Add({-8.0f, 8.0f, 1.0f});   // behind, within the distance
  rig.level.TriggerManagerRef = handles;
  ni::NiPoint3 wanted{-14.2f, 11.4f, 0.0f};
  EXPECT_EQ(rig.camera().FindMagnet(wanted), 1);
  EXPECT_TRUE(rig.camera().HasMagnet());
  EXPECT_EQ(wanted, (ni::NiPoint3{-8.0f, 8.0f, 1.0f}));
  // Following it for a while, the camera settles nearer than the chase distance.
  rig.Ticks(240);
  ni::NiPoint3 offset = rig.camera().GetPosition();
  offset.y = 0.0f;
  EXPECT_LT(std::sqrt(offset.Dot(offset)), 12.0f);
}

// A script may put the chased character anywhere a float reaches: the chase's sums then
// overflow. The camera keeps the last view it could compute instead of one that is not a
// number, there and after the character is back.
TEST(ChaseCameraTest, ATargetBeyondTheFloatRangeLeavesAFiniteView) {
  ChaseRig rig;
  rig.Ticks(10);
  const auto finiteView = [&rig] {
    const ni::NiPoint3 p = rig.camera().GetPosition();
    bool finite = p.IsFinite();
    for (const auto& row : rig.camera().GetRotation().m) {
      for (float value : row) finite = finite && std::isfinite(value);
    }
    return finite;
  };
  // Twice: a view held once holds again.
  for (int use = 0; use < 2; ++use) {
    for (const ni::NiPoint3 at : {ni::NiPoint3{0.0f, 3.0e38f, 0.0f}, ni::NiPoint3{200.0f, 0.0f, 50.0f}}) {
      rig.hero.SetTranslate(at);
      for (int tick = 0; tick < 8; ++tick) {
        rig.Ticks(1);
        ASSERT_TRUE(finiteView()) << "use " << use << ", tick " << tick << " at y " << at.y;
      }
    }
  }
}

}  // namespace
}  // namespace zov::game

// The triangle query and the character and box steps against the level's triangles, on
// the standard physics scene and on small soups that show one rule each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "base/GameGlobals.h"
#include "tests/world/PhysicsTestScene.h"
#include "world/CharBody.h"
#include "world/CollisionBox.h"
#include "world/Physic.h"

namespace zov::phys {
namespace {

using fixtures::PhysicsSceneBuilder;
using fixtures::PhysicsSceneLayout;
using ni::NiBsp;
using ni::NiPoint3;
using testing::LoadPhysicsScene;
using testing::QueryStateGuard;

void TickWorld(Physic& world, int ticks = 1) {
  for (int i = 0; i < ticks; ++i) {
    world.AddTime(game::TickLength);
    world.Step();
  }
}

TEST(PhysicWorldCollisionTest, TheQueryListsEachNearTriangleOnceInIdOrder) {
  QueryStateGuard guard;
  auto scene = LoadPhysicsScene(fixtures::MakePhysicsScene(), 0, 4);
  // High above the level, where the tree's leaves hold nothing.
  EXPECT_TRUE(Physic::QueryTriangles({0.0f, 1000.0f, 0.0f}, 5.0f, Physic::kQueryPhysics).empty());

  // A sphere over the floor's middle, where the median tree's splits list the same floor
  // triangles in several leaves.
  std::set<std::uint32_t> leaves;
  std::size_t listings = 0;
  std::vector<const NiBsp::Node*> open = {&scene.bsp->root};
  while (!open.empty()) {
    const NiBsp::Node* node = open.back();
    open.pop_back();
    for (std::uint32_t e : node->entries) {
      leaves.insert(e / 20);
      ++listings;
    }
    for (const auto& child : node->children) open.push_back(&child);
  }
  ASSERT_GT(listings, leaves.size()) << "the fixture's tree lists some triangle twice";

  const auto& found = Physic::QueryTriangles({0.0f, 0.0f, 0.0f}, 12.0f, Physic::kQueryTree);
  ASSERT_FALSE(found.empty());
  for (std::size_t i = 1; i < found.size(); ++i) EXPECT_LT(found[i - 1].index, found[i].index);
  for (const TriangleRef& t : found) {
    EXPECT_EQ(t.bsp, scene.bsp.Get());
    EXPECT_EQ(t.table, 0);
  }
  // Every triangle of the scene whose box meets the query box is there.
  std::size_t expected = 0;
  for (const auto& tri : scene.bsp->triangles) {
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (std::uint32_t corner : {tri.a, tri.b, tri.c}) {
      const NiPoint3& v = scene.bsp->vertices[corner];
      const float c[3] = {v.x, v.y, v.z};
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
    }
    bool meets = true;
    for (int k = 0; k < 3; ++k) meets = meets && lo[k] <= 12.0f && hi[k] >= -12.0f;
    expected += meets;
  }
  EXPECT_GE(found.size(), expected);
}

TEST(PhysicWorldCollisionTest, MovingMeshesComeAsTableEntriesAfterTheTreesTriangles) {
  QueryStateGuard guard;
  auto scene = LoadPhysicsScene(fixtures::MakePhysicsScene(), 0x04, 4);
  scene.PlaceMovers({0.0f, 10.0f, 0.0f});  // in mid air, where the tree's leaves are empty
  const auto& onlyMeshes = Physic::QueryTriangles({0.0f, 10.0f, 0.0f}, 1.0f, Physic::kQueryPhysics);
  ASSERT_EQ(onlyMeshes.size(), 2u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(onlyMeshes[i].bsp, nullptr);
    EXPECT_EQ(onlyMeshes[i].table, 1);
    EXPECT_EQ(onlyMeshes[i].index, i);
    EXPECT_EQ(*onlyMeshes[i].GetFlags(), 0x04u | NiBsp::kCollectedTriangleFlags);
    EXPECT_EQ(onlyMeshes[i].GetNormal(), (NiPoint3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(onlyMeshes[i].GetVertex(0)->y, 10.0f);
  }
  EXPECT_TRUE(Physic::QueryTriangles({0.0f, 10.0f, 0.0f}, 1.0f, Physic::kQueryTree).empty());

  // Down at the floor, both sources; the table's range lies apart from the tree's.
  scene.PlaceMovers({0.0f, 0.5f, 0.0f});
  const auto& both = Physic::QueryTriangles({0.0f, 0.5f, 0.0f}, 1.0f, Physic::kQueryPhysics);
  const auto tableEntries = std::count_if(both.begin(), both.end(), [](const TriangleRef& t) { return t.table; });
  EXPECT_EQ(tableEntries, 2);
  EXPECT_GT(both.size(), 2u);

  // A character's own model is not collision for it.
  NiBsp::QueryExcludedSubtree = scene.movers.Get();
  const auto& without = Physic::QueryTriangles({0.0f, 0.5f, 0.0f}, 1.0f, Physic::kQueryPhysics);
  EXPECT_EQ(std::count_if(without.begin(), without.end(), [](const TriangleRef& t) { return t.table; }), 0);
  NiBsp::QueryExcludedSubtree = nullptr;
}

struct Walker {
  Physic world;
  CharBody body{0.5f, 2.0f, 0.5f, &world};  // taller than a step, as characters are
  Walker() { world.enabled = true; }
  void Settle(const NiPoint3& at) {
    body.SetPosition(at);
    TickWorld(world, 30);
  }
  // Walks with this velocity for some ticks (the velocity set again each tick, as
  // character code does).
  void Walk(const NiPoint3& velocity, int ticks) {
    for (int i = 0; i < ticks; ++i) {
      body.velocity.x = velocity.x;
      body.velocity.z = velocity.z;
      body.halveHorizontalVelocity = false;
      TickWorld(world);
    }
  }
};

TEST(PhysicWorldCollisionTest, CharactersLandStepUpLowLedgesAndStopAtHighOnes) {
  QueryStateGuard guard;
  auto scene = LoadPhysicsScene(fixtures::MakePhysicsScene());
  using L = PhysicsSceneLayout;
  {
    Walker w;
    w.body.SetPosition({0.0f, 9.0f, 0.0f});
    int ticks = 0;
    while (!(w.body.contactFlags & kCharStepOrFloor) && ticks < 120) TickWorld(w.world), ++ticks;
    EXPECT_LT(ticks, 120);
    EXPECT_NEAR(w.body.position.y, 2.0f, 0.05f);
    EXPECT_EQ(w.body.contactFlags & kCharWall, 0u);
    TickWorld(w.world, 10);
    EXPECT_NEAR(w.body.position.y, 2.0f, 0.05f);
  }
  {  // Walking +x into the low ledge (top 1.0): lifted onto it.
    Walker w;
    w.Settle({L::kLowLedgeMinX - 2.0f, 2.0f, 0.0f});
    w.Walk({6.0f, 0.0f, 0.0f}, 60);
    EXPECT_GT(w.body.position.x, L::kLowLedgeMinX + 1.0f);
    EXPECT_NEAR(w.body.position.y, L::kLowLedgeTop + 2.0f, 0.05f);
    EXPECT_TRUE(w.body.contactFlags & kCharStepOrFloor);
  }
  {  // Walking -x into the high ledge (top 3.0): stopped at its side with a wall contact.
    Walker w;
    w.Settle({L::kHighLedgeMaxX + 2.0f, 2.0f, 0.0f});
    bool wall = false;
    for (int i = 0; i < 60; ++i) {
      w.Walk({-6.0f, 0.0f, 0.0f}, 1);
      wall = wall || (w.body.contactFlags & kCharWall);
    }
    EXPECT_TRUE(wall);
    EXPECT_GE(w.body.position.x, L::kHighLedgeMaxX + 0.5f - 0.02f);
    EXPECT_NEAR(w.body.position.y, 2.0f, 0.05f);
  }
}

TEST(PhysicWorldCollisionTest, ALowLedgeLiftsStraightUpAndAHighOnePushesSideways) {
  QueryStateGuard guard;
  // One block: its side face at x = 1 facing -x, top at `top`.
  const struct {
    float top;
    bool lifts;
  } cases[] = {{1.0f, true}, {1.7f, true}, {1.9f, false}, {3.0f, false}};
  for (const auto& c : cases) {
    PhysicsSceneBuilder b;
    b.AddBlock({1.0f, 0.0f, -5.0f}, {5.0f, c.top, 5.0f});
    auto scene = LoadPhysicsScene(b);
    CharBody body(0.5f, 2.0f, 0.5f, nullptr);
    body.movingDownOrGrounded = true;
    body.SetPosition({0.7f, 2.0f, 0.0f});  // feet on the ground level, 0.2 into the block
    body.remainingStepHeight = body.stepHeight;
    const auto& found = Physic::QueryTriangles(body.position, 2.2f, Physic::kQueryPhysics);
    bool lifted = false, pushedBack = false;
    for (const TriangleRef& t : found) {
      float depth;
      NiPoint3 direction;
      body.contactFlags = 0;
      if (!Physic::CharacterTriangleTest(body, t, depth, direction)) continue;
      if (direction == NiPoint3{0.0f, 1.0f, 0.0f} && (body.contactFlags & kCharStepOrFloor)) {
        lifted = true;
        EXPECT_LE(depth, c.top + 0.01f);
      }
      if (direction.x < -0.9f) {
        pushedBack = true;
        EXPECT_EQ(body.contactFlags, kCharWall) << c.top;
        EXPECT_NEAR(depth, 0.2f, 1e-5f);
      }
    }
    EXPECT_EQ(lifted, c.lifts) << c.top;
    EXPECT_TRUE(pushedBack || c.lifts) << c.top;
  }
}

TEST(PhysicWorldCollisionTest, NonBlockingTrianglesAreRecordedButNeverPush) {
  QueryStateGuard guard;
  auto scene = LoadPhysicsScene(fixtures::MakePhysicsScene());
  using L = PhysicsSceneLayout;
  Walker w;
  w.Settle({L::kNonBlockingPanelX + 3.0f, 2.0f, 0.0f});
  bool recorded = false;
  for (int i = 0; i < 40; ++i) {
    w.Walk({-6.0f, 0.0f, 0.0f}, 1);
    for (int s = 0; s < CharBody::kContactSlots; ++s) {
      recorded = recorded || (w.body.contactFlagBytes[s] != CharBody::kEmptySlot &&
                              (w.body.contactFlagBytes[s] & 0x40));
    }
  }
  EXPECT_TRUE(recorded);
  EXPECT_LT(w.body.position.x, L::kNonBlockingPanelX - 0.5f) << "walked through the panel";
  EXPECT_EQ(w.body.contactFlags & kCharWall, 0u);
}

TEST(PhysicWorldCollisionTest, ANinthTriangleTakesTheFirstSlotWithoutBitsOfTwelve) {
  QueryStateGuard guard;
  const struct {
    std::uint32_t eightFlags;
    std::uint32_t ninthFlags;
    int expectedSlot;  // of the ninth, or -1
  } cases[] = {
      {0x40, 0x44, 0},    // has 0x04: replaces slot 0
      {0x40, 0x48, 0},
      {0x40, 0x41, -1},   // no bit of 0x0C: dropped
      {0x48, 0x4C, -1},   // every slot holds a bit of 0x0C: dropped
  };
  for (const auto& c : cases) {
    PhysicsSceneBuilder b;
    for (int i = 0; i < 8; ++i) {
      b.AddTriangle({-2.0f, 0.0f, -2.0f}, {-2.0f, 0.0f, 2.0f}, {2.0f, 0.0f, 0.0f}, c.eightFlags);
    }
    const std::uint32_t ninth =
        b.AddTriangle({-2.0f, 0.0f, -2.0f}, {-2.0f, 0.0f, 2.0f}, {2.0f, 0.0f, 0.0f}, c.ninthFlags);
    auto scene = LoadPhysicsScene(b);
    Physic world;
    CharBody body(1.0f, 1.0f, 1.0f, &world);
    body.SetPosition({0.0f, 0.5f, 0.0f});
    body.worldCollisionStart = body.position;
    const auto& found = Physic::QueryTriangles(body.position, 2.0f, Physic::kQueryPhysics);
    ASSERT_EQ(found.size(), 9u);
    world.CollideCharacterWorld(body, found.data(), found.size());
    EXPECT_EQ(body.position, (NiPoint3{0.0f, 0.5f, 0.0f})) << "non-blocking: no push";
    int at = -1;
    for (int s = 0; s < CharBody::kContactSlots; ++s) {
      EXPECT_NE(body.contactFlagBytes[s], CharBody::kEmptySlot);
      if (body.contactSlots[s].index == ninth) at = s;
    }
    EXPECT_EQ(at, c.expectedSlot) << std::hex << c.ninthFlags;
    if (at >= 0) {
      EXPECT_EQ(body.contactFlagBytes[at], c.ninthFlags & 0xFF);
    }
  }
}

TEST(PhysicWorldCollisionTest, TheLevelsTriangleFlagsAreNeverWritten) {
  QueryStateGuard guard;
  PhysicsSceneBuilder b;
  b.AddFloor(-10.0f, 10.0f, -10.0f, 10.0f, 0.0f, 5.0f, 0x5A000000u);  // bits in the top byte
  b.AddBlock({1.0f, 0.0f, -3.0f}, {3.0f, 1.0f, 3.0f}, 0x01000000u);
  auto scene = LoadPhysicsScene(b);
  std::vector<std::uint32_t> before;
  for (const auto& t : scene.bsp->triangles) before.push_back(t.flags);
  Walker w;
  w.Settle({-1.0f, 2.0f, 0.0f});
  w.Walk({5.0f, 0.0f, 0.0f}, 30);
  EXPECT_GT(w.body.position.y, 2.5f) << "stepped onto the block";
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(scene.bsp->triangles[i].flags, before[i]);
}

TEST(PhysicWorldCollisionTest, SpecialTrianglesSetTheirOwnContactFlags) {
  QueryStateGuard guard;
  const struct {
    std::uint32_t flags;
    std::uint32_t expected;
  } cases[] = {
      {0x10, kCharSpecial},
      {0x50, kCharClimbable},
      {0x40, 0},
      {0x00, kCharStepOrFloor},
  };
  for (const auto& c : cases) {
    PhysicsSceneBuilder b;
    b.AddFloor(-5.0f, 5.0f, -5.0f, 5.0f, 0.0f, 10.0f, c.flags);
    auto scene = LoadPhysicsScene(b);
    Physic world;
    CharBody body(0.5f, 1.0f, 0.5f, &world);
    body.SetPosition({0.0f, 0.9f, 0.0f});
    body.worldCollisionStart = body.position;
    body.movingDownOrGrounded = true;
    const auto& found = Physic::QueryTriangles(body.position, 2.0f, Physic::kQueryPhysics);
    world.CollideCharacterWorld(body, found.data(), found.size());
    EXPECT_EQ(body.contactFlags & ~kCharPushedByWorld, c.expected) << std::hex << c.flags;
    // Special floors push along their normal; non-blocking ones not at all.
    EXPECT_EQ(body.position.y > 0.95f, c.flags != 0x40 && c.flags != 0x50) << std::hex << c.flags;
  }
}

TEST(PhysicWorldCollisionTest, NearThePointOfInterestModelCharactersGrowByThreeForTheWorldStep) {
  QueryStateGuard guard;
  PhysicsSceneBuilder b;
  b.AddFloor(-10.0f, 10.0f, -10.0f, 10.0f, 0.0f, 10.0f);
  b.AddWall(-3.0f, 5.0f, -3.0f, -5.0f, 0.0f, 10.0f, 0, PhysicsSceneBuilder::kQuadAllEdges);  // x = -3, facing -x
  auto scene = LoadPhysicsScene(b);
  const struct {
    bool excludeOwnerModel;
    float pointX;  // the point of interest
    bool grows;
  } cases[] = {{true, 0.0f, true}, {true, 25.0f, false}, {false, 0.0f, false}};
  for (const auto& c : cases) {
    Physic world;
    world.enabled = true;
    world.proximityPoint = [&c](NiPoint3& point) {
      point = {c.pointX, 2.0f, 0.0f};
      return true;
    };
    CharBody body(0.5f, 2.0f, 0.5f, &world);
    body.excludeOwnerModel = c.excludeOwnerModel;
    body.gravity = {};
    body.SetPosition({-5.0f, 2.01f, 0.0f});  // 1.5 clear of the wall
    world.AddTime(game::TickLength);
    world.Step();
    EXPECT_EQ(body.halfExtents, (NiPoint3{0.5f, 2.0f, 0.5f}));
    EXPECT_EQ(body.position.x < -5.5f, c.grows) << c.excludeOwnerModel << " " << c.pointX;
  }
}

TEST(PhysicWorldCollisionTest, BoxesBounceOffHardImpactsAndSettleFromSlowOnes) {
  QueryStateGuard guard;
  auto scene = LoadPhysicsScene(fixtures::MakePhysicsScene());
  const struct {
    float speed;
    bool hard;
  } cases[] = {{30.0f, true}, {20.5f, true}, {5.0f, false}};
  for (const auto& c : cases) {
    CollisionBox box(1.0f, 1.0f, 1.0f, 1.0f, nullptr);
    box.gravity = {};
    // One tick from touching the floor at this speed.
    box.SetPosition({0.0f, 1.0f + c.speed * game::TickLength * 0.5f, 0.0f});
    box.SetVelocity({0.0f, -c.speed, 0.0f});
    box.UpdateDerived();
    box.Integrate(game::TickLength);
    EXPECT_EQ((box.contactFlags & kBoxHardImpact) != 0, c.hard) << c.speed;
    EXPECT_TRUE(box.contactFlags & kBoxFloor) << c.speed;
    if (c.hard) {
      EXPECT_FALSE(box.IsAtRest()) << "not at rest in the tick of a hard impact";
    }
    if (c.hard) {
      // Restitution 0.2 at the bottom face's middle, then the fast damping.
      EXPECT_NEAR(box.velocity.y, 0.2f * c.speed * 0.98f, 0.01f * c.speed) << c.speed;
    } else {
      EXPECT_NEAR(box.velocity.y, 0.0f, 0.1f) << c.speed;  // stopped on the floor
    }
    EXPECT_NEAR(box.angularVelocity.Dot(box.angularVelocity), 0.0f, 1e-6f) << c.speed;
    EXPECT_GE(box.centre.y, 0.99f) << c.speed;
  }
}

TEST(PhysicWorldCollisionTest, AFastBoxMeetsTheFloorItReachesWithinTheTick) {
  QueryStateGuard guard;
  auto scene = LoadPhysicsScene(fixtures::MakePhysicsScene());
  // The box starts out of reach of the floor (its half diagonal is under 0.9) and covers
  // two units in the tick; boxes that only fall or only drift slowly may miss by a hair.
  const struct {
    NiPoint3 velocity;
    NiPoint3 force;
    bool meets;
  } cases[] = {
      {{0.0f, -120.0f, 0.0f}, {}, true},               // by momentum
      {{0.0f, 0.0f, 0.0f}, {0.0f, -17000.0f, 0.0f}, true},  // by force alone: 0.5 F h^2 = 2.36
      {{0.0f, -50.0f, 0.0f}, {}, false},              // 0.83 units: stops short
  };
  for (const auto& c : cases) {
    CollisionBox box(0.5f, 0.5f, 0.5f, 1.0f, nullptr);
    box.gravity = {};
    box.SetPosition({1.0f, 2.0f, 1.0f});
    box.SetVelocity(c.velocity);
    box.force = c.force;
    box.UpdateDerived();
    ASSERT_FALSE(Physic::QueryTriangles(box.centre, 1.01f * std::sqrt(0.75f), Physic::kQueryPhysics).empty());
    box.Integrate(game::TickLength);
    EXPECT_EQ((box.contactFlags & kBoxFloor) != 0, c.meets) << c.velocity.y << " " << c.force.y;
    if (c.meets) {
      EXPECT_GE(box.centre.y, 0.49f) << "pushed back out of the floor";
    }
  }
}

}  // namespace
}  // namespace zov::phys

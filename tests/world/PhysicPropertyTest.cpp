// Seeded property tests of whole physics ticks: characters never pass walls they run into,
// dropped boxes come to rest without gaining energy in free flight, and a run repeats
// bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/GameGlobals.h"
#include "tests/world/PhysicsTestScene.h"
#include "world/CharBody.h"
#include "world/CollisionBox.h"
#include "world/Physic.h"

namespace zov::phys {
namespace {

using fixtures::PhysicsSceneBuilder;
using ni::NiPoint3;
using testing::LoadPhysicsScene;
using testing::QueryStateGuard;

// Runs randomised physics scenes from fixed seeds and checks rules that must hold for each of
// them, instead of exact positions. Each test loads its collision scene into a local that lives
// through the stepping, since the world is never handed the scene. This helper adds exactly one
// tick of time and then steps the world; the wall and repeat tests go through it, while the box
// test integrates its box directly to read the contact flags of that tick.
void Tick(Physic& world) {
  world.AddTime(game::TickLength);
  world.Step();
}

TEST(PhysicPropertyTest, CharactersRunningIntoWallsNeverEndBehindThem) {
  QueryStateGuard guard;
  // The fixed seed makes a failing trial number repeatable with the same standard library. Adding
  // or reordering a draw changes all the later trials.
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int trial = 0; trial < 40; ++trial) {
    // A thin wall through the origin facing `normal`, taller than a step, across the floor.
    const float angle = unit(rng) * 6.2831853f;
    const NiPoint3 normal{std::cos(angle), 0.0f, std::sin(angle)};
    // `normal` turned a quarter circle in the floor plane: at angle 0 the normal is +x and the
    // wall runs along +z.
    const NiPoint3 along{-normal.z, 0.0f, normal.x};
    const float height = 2.0f + unit(rng) * 10.0f;
    PhysicsSceneBuilder b;
    b.AddFloor(-60.0f, 60.0f, -60.0f, 60.0f, 0.0f, 20.0f);
    const NiPoint3 p0 = along * -50.0f;
    const NiPoint3 p1 = along * 50.0f;
    // From p0 to p1 the wall faces (dz, -dx) of (p1 - p0): the normal.
    b.AddWall(p0.x, p0.z, p1.x, p1.z, 0.0f, height, 0, PhysicsSceneBuilder::kQuadAllEdges);
    auto scene = LoadPhysicsScene(b);
    // Relies on the wall, added last, supplying the last triangle. If it faced the other way, the
    // side test below would prove nothing.
    ASSERT_GT(scene.bsp->GetTriangleNormal(scene.bsp->triangles.back()).Dot(normal), 0.99f);

    Physic world;
    world.enabled = true;
    const float half = 0.3f + unit(rng) * 0.7f;
    CharBody body(half, 1.0f + unit(rng), half, &world);
    body.halveHorizontalVelocity = false;
    const float start = 3.0f + unit(rng) * 3.0f;
    // Starts 3 to 6 units in front of the wall and up to 10 to either side of its middle, raised
    // by half its height so that its feet are at y 0.
    body.SetPosition(normal * start + along * ((unit(rng) - 0.5f) * 20.0f) +
                     NiPoint3{0.0f, body.halfExtents.y, 0.0f});
    // Toward the wall within 60 degrees of head-on, at up to 4 half extents per tick.
    const float off = (unit(rng) - 0.5f) * 2.0944f;
    const NiPoint3 heading = normal * -std::cos(off) + along * std::sin(off);
    // With a half extent of 0.5 this reaches 2 units per tick, twice the body's width, so a check
    // at the end position alone could miss the wall.
    const float speed = unit(rng) * 4.0f * half / game::TickLength;
    for (int tick = 0; tick < 90; ++tick) {
      // Set again before each tick so that the body keeps pressing after a contact; y is left to
      // the physics.
      body.velocity.x = heading.x * speed;
      body.velocity.z = heading.z * speed;
      Tick(world);
      if (std::fabs(body.position.Dot(along)) > 40.0f) break;  // near the wall's end: it may go round
      // The wall passes through the origin, so the sign of this product tells which side the
      // centre is on. The body's edge may still overlap the wall.
      const float side = body.position.Dot(normal);
      ASSERT_GT(side, 0.0f) << "trial " << trial << " tick " << tick << " speed " << speed
                            << " half " << half;
    }
  }
}

// Kinetic plus potential energy of a box under the default gravity.
double Energy(const CollisionBox& box) {
  const double linear = 0.5 * box.mass * double(box.velocity.Dot(box.velocity));
  // Half the product of angular velocity and angular momentum is the rotational energy, with no
  // need for the inertia tensor.
  const double angular = 0.5 * double(box.angularVelocity.Dot(box.angularMomentum));
  return linear + angular + double(box.mass) * 100.0 * double(box.centre.y);
}

TEST(PhysicPropertyTest, DroppedBoxesComeToRestWithoutGainingEnergyInFlight) {
  QueryStateGuard guard;
  auto scene = LoadPhysicsScene(fixtures::MakePhysicsScene());
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int trial = 0; trial < 12; ++trial) {
    Physic world;
    world.enabled = true;
    const float hx = 0.3f + unit(rng), hy = 0.3f + unit(rng), hz = 0.3f + unit(rng);
    CollisionBox box(hx, hy, hz, 0.5f + unit(rng) * 4.0f, &world);
    box.SetPosition({(unit(rng) - 0.5f) * 20.0f, 3.0f + unit(rng) * 8.0f, (unit(rng) - 0.5f) * 20.0f});
    box.angularMomentum = {unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f};
    box.SetVelocity({(unit(rng) - 0.5f) * 4.0f, 0.0f, (unit(rng) - 0.5f) * 4.0f});
    // The angular momentum was written as a plain field, so the derived values are refreshed
    // before Energy reads the angular velocity.
    box.UpdateDerived();
    int restedAt = -1;
    for (int tick = 0; tick < 600 && restedAt < 0; ++tick) {
      const double before = Energy(box);
      box.Integrate(game::TickLength);  // as Step does, keeping the tick's contact flags
      // Ticks with a contact are left out, because being pushed out of a surface can lift the box
      // and add potential energy.
      if (box.contactFlags == 0) {
        // The slack covers float rounding: an energy of 1000 may rise by 0.1 + 0.001.
        EXPECT_LE(Energy(box), before + 1e-4 * std::fabs(before) + 1e-3) << trial << " " << tick;
      }
      if (box.IsAtRest()) restedAt = tick;
    }
    EXPECT_GE(restedAt, 0) << "trial " << trial;
    EXPECT_GT(box.centre.y, 0.0f) << trial;
  }
}

// A flat run of floats has no padding bytes, so two snapshots can be compared as raw memory.
struct Snapshot {
  std::vector<float> values;
  void Add(const NiPoint3& p) { values.insert(values.end(), {p.x, p.y, p.z}); }
};

// The world, the bodies and the generator are all local, so a second call starts from the same
// state. A difference between runs then points to state kept outside them or to an order that
// depends on addresses.
Snapshot RunScene() {
  auto scene = LoadPhysicsScene(fixtures::MakePhysicsScene(), 0x04);
  Physic world;
  world.enabled = true;
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  // Held by pointer so that a body's address stays the same as the vector grows. Declared after
  // the world, the bodies are also destroyed before it.
  std::vector<std::unique_ptr<CharBody>> characters;
  std::vector<std::unique_ptr<CollisionBox>> boxes;
  for (int i = 0; i < 6; ++i) {
    characters.push_back(std::make_unique<CharBody>(0.5f, 2.0f, 0.5f, &world));
    characters.back()->SetPosition({unit(rng) * 15.0f, 2.0f + unit(rng), unit(rng) * 15.0f});
  }
  for (int i = 0; i < 8; ++i) {
    boxes.push_back(std::make_unique<CollisionBox>(0.7f, 0.5f, 0.6f, 2.0f, &world));
    boxes.back()->SetPosition({unit(rng) * 10.0f, 4.0f + 3.0f * unit(rng), unit(rng) * 10.0f});
    boxes.back()->angularMomentum = {unit(rng), unit(rng), unit(rng)};
    boxes.back()->UpdateDerived();
  }
  Snapshot snapshot;
  for (int tick = 0; tick < 240; ++tick) {
    // The position depends on the tick number alone: a swing of 6 units each way that repeats
    // about every 126 ticks.
    scene.PlaceMovers({std::sin(tick * 0.05f) * 6.0f, 0.5f, 0.0f});
    for (auto& c : characters) {
      c->velocity.x = unit(rng) * 40.0f;
      c->velocity.z = unit(rng) * 40.0f;
    }
    Tick(world);
  }
  for (auto& c : characters) {
    snapshot.Add(c->position);
    snapshot.Add(c->velocity);
    snapshot.values.push_back(float(c->contactFlags));
  }
  for (auto& x : boxes) {
    snapshot.Add(x->centre);
    snapshot.Add(x->linearMomentum);
    snapshot.Add(x->angularMomentum);
    for (int i = 0; i < 3; ++i) snapshot.Add(x->rotation.GetColumn(i));
  }
  return snapshot;
}

TEST(PhysicPropertyTest, TwoRunsAreBitIdentical) {
  QueryStateGuard guard;
  const Snapshot first = RunScene();
  const Snapshot second = RunScene();
  // Must come first, since the comparison below reads both buffers with the first one's length.
  ASSERT_EQ(first.values.size(), second.values.size());
  EXPECT_EQ(std::memcmp(first.values.data(), second.values.data(), first.values.size() * sizeof(float)), 0);
  // Equal NaNs would pass the bitwise comparison, so the values are also checked to be finite.
  for (float v : first.values) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace zov::phys

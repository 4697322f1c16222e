#include "world/Physic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "base/GameGlobals.h"
#include "world/CharBody.h"
#include "world/CollisionBox.h"

namespace zov::phys {
namespace {

using ni::NiPoint3;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(PhysicTest, SubstepCounts) {
  const struct {
    NiPoint3 delta;
    NiPoint3 half;
    float yFactor;
    int expected;
  } cases[] = {
      {{0.0f, 0.0f, 0.0f}, {1, 1, 1}, 1.0f, 1},
      {{0.49f, 0.0f, 0.0f}, {1, 1, 1}, 1.0f, 1},   // under half an extent
      {{0.5f, 0.0f, 0.0f}, {1, 1, 1}, 1.0f, 2},    // r = 1: floor(r + 1)
      {{1.2f, 0.0f, -0.3f}, {1, 1, 1}, 1.0f, 3},   // r = 2.4: 3
      {{0.0f, 0.3f, 0.0f}, {1, 1, 1}, 2.5f, 2},    // y counts 2.5 times: r = 1.5
      {{0.0f, 0.3f, 0.0f}, {1, 1, 1}, 1.0f, 1},
      {{100.0f, 0.0f, 0.0f}, {1, 1, 1}, 1.0f, 10},
      {{3e38f, 0.0f, 0.0f}, {1e-30f, 1, 1}, 1.0f, 10},  // saturates instead of overflowing
      {{0.2f, 0.0f, 0.0f}, {0, 1, 1}, 1.0f, 10},   // no extent, moved: the cap
      {{0.0f, 0.0f, 0.0f}, {0, 0, 0}, 1.0f, 1},    // no extent, still
      {{kNaN, 0.0f, 0.0f}, {1, 1, 1}, 1.0f, 1},
      {{kNaN, kNaN, kNaN}, {0, 0, 0}, 2.5f, 1},
      {{kInf, 0.0f, 0.0f}, {1, 1, 1}, 1.0f, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SubstepCount(c.delta, c.half, c.yFactor), c.expected)
        << c.delta.x << "," << c.delta.y << " half " << c.half.x;
  }
}

TEST(PhysicTest, BodyQueriesSeeEveryWorldButNeverTheIgnoredBody) {
  Physic first;
  Physic second;
  CharBody a(1.0f, 1.0f, 1.0f, &first);
  a.SetPosition({0.0f, 0.0f, 0.0f});
  CollisionBox b(1.0f, 1.0f, 1.0f, 1.0f, &second);
  b.SetPosition({3.0f, 0.0f, 0.0f});
  CharBody c(1.0f, 1.0f, 1.0f, nullptr);
  c.SetPosition({6.0f, 0.0f, 0.0f});
  CharBody far(1.0f, 1.0f, 1.0f, &first);
  far.SetPosition({100.0f, 0.0f, 0.0f});

  const float radius = 3.0f;
  const auto& near = first.QueryRadius(nullptr, {3.0f, 0.0f, 0.0f}, &radius);
  ASSERT_EQ(near.size(), 3u);
  EXPECT_EQ(near[0], &c);  // newest first
  EXPECT_EQ(near[1], &b);
  EXPECT_EQ(near[2], &a);
  EXPECT_EQ(&first.QueryRadius(&b, {3.0f, 0.0f, 0.0f}, &radius), &first.queryResults);
  EXPECT_EQ(first.queryResults.size(), 2u);
  EXPECT_EQ(first.queryResults[0], &c);

  // Along +x from the origin's left: a first, then b, then c.
  float tHit = 1000.0f;
  EXPECT_EQ(first.RayCast(nullptr, {-10.0f, 0.0f, 0.0f}, {1, 0, 0}, &tHit, false), &a);
  EXPECT_EQ(tHit, 9.0f);
  tHit = 1000.0f;
  EXPECT_EQ(first.RayCast(&a, {-10.0f, 0.0f, 0.0f}, {1, 0, 0}, &tHit, false), &b);
  EXPECT_EQ(tHit, 12.0f);
  tHit = 1000.0f;
  EXPECT_EQ(second.RayCast(nullptr, {200.0f, 0.0f, 0.0f}, {-1, 0, 0}, &tHit, false), &far);
  tHit = 50.0f;
  EXPECT_EQ(second.RayCast(nullptr, {200.0f, 0.0f, 0.0f}, {-1, 0, 0}, &tHit, false), nullptr);
  EXPECT_EQ(tHit, 50.0f);

  // Two bodies at the same place: the later in list order (the older) wins the tie.
  CharBody twin(1.0f, 1.0f, 1.0f, nullptr);
  twin.SetPosition({0.0f, 0.0f, 0.0f});
  tHit = 1000.0f;
  EXPECT_EQ(first.RayCast(nullptr, {-10.0f, 0.0f, 0.0f}, {1, 0, 0}, &tHit, false), &a);
  tHit = 1000.0f;
  EXPECT_EQ(first.RayCast(&a, {-10.0f, 0.0f, 0.0f}, {1, 0, 0}, &tHit, false), &twin);
}

// --- Character against character ---

struct CharSetup {
  NiPoint3 a, b;           // positions; both start there (no motion this tick)
  bool aHeld = false, bHeld = false;
  bool bHeldByCharacters = false;
  bool bNoWorldPush = false;
  float halfXZ = 1.0f;  // of both bodies; y is 1
};

TEST(PhysicTest, CharacterPairs) {
  const float push = 0.0001f;
  const struct {
    const char* name;
    CharSetup setup;
    NiPoint3 aAfter, bAfter;
    std::uint32_t aFlags, bFlags;
  } cases[] = {
      // B stacked on A, overlapping 0.5 in y: A goes down, B up; B stands on A.
      {"stacked", {{0, 0, 0}, {0, 1.5f, 0}},
       {0, -(0.5f + push) / 2, 0}, {0, 1.5f + (0.5f + push) / 2, 0}, kCharTouchedBody,
       kCharTouchedBody | kCharOnBody},
      // A above B, A first: y cannot push A up, so wide bodies trade places along y...
      {"above, wide", {{0, 1.5f, 0}, {0, 0, 0}, false, false, false, false, 2.0f},
       {0, 1.5f - (3.5f + push) / 2, 0}, {0, (3.5f + push) / 2, 0}, kCharTouchedBody,
       kCharTouchedBody | kCharOnBody},
      // ...unless x overlaps less than 2 + |dy|.
      {"above, beside", {{1.0f, 1.5f, 0}, {0, 0, 0}},
       {1.0f + (1.0f + push) / 2, 1.5f, 0}, {-(1.0f + push) / 2, 0, 0}, kCharTouchedBody,
       kCharTouchedBody},
      // A held: only B moves, by the whole push.
      {"held against free", {{0, 0, 0}, {1.5f, 0, 0}, true},
       {0, 0, 0}, {2.0f + push, 0, 0}, kCharTouchedBody, kCharTouchedBody},
      // B held by characters: A moves by the whole push; pushes along y are allowed.
      {"free against held", {{0, 0, 0}, {0, 1.5f, 0}, false, false, true},
       {0, -(0.5f + push), 0}, {0, 1.5f, 0}, kCharTouchedBody, kCharTouchedBody | kCharOnBody},
      {"no world push", {{0, 0, 0}, {1.5f, 0, 0}, false, false, false, true},
       {0, 0, 0}, {1.5f, 0, 0}, 0, 0},
      {"apart", {{0, 0, 0}, {2.0f, 0, 0}}, {0, 0, 0}, {2.0f, 0, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    Physic world;
    CharBody a(c.setup.halfXZ, 1.0f, c.setup.halfXZ, &world);
    CharBody b(c.setup.halfXZ, 1.0f, c.setup.halfXZ, &world);
    a.SetPosition(c.setup.a);
    a.worldCollisionStart = c.setup.a;
    b.SetPosition(c.setup.b);
    b.worldCollisionStart = c.setup.b;
    a.held = c.setup.aHeld;
    b.held = c.setup.bHeld;
    b.heldByCharactersCopy = c.setup.bHeldByCharacters;
    b.noWorldPush = c.setup.bNoWorldPush;
    Physic::CollideCharacters(a, b);
    EXPECT_NEAR(a.position.x, c.aAfter.x, 1e-6f) << c.name;
    EXPECT_NEAR(a.position.y, c.aAfter.y, 1e-6f) << c.name;
    EXPECT_NEAR(b.position.x, c.bAfter.x, 1e-6f) << c.name;
    EXPECT_NEAR(b.position.y, c.bAfter.y, 1e-6f) << c.name;
    EXPECT_EQ(a.contactFlags, c.aFlags) << c.name;
    EXPECT_EQ(b.contactFlags, c.bFlags) << c.name;
    const bool touching = std::string(c.name) != "apart";
    EXPECT_EQ(a.lastContact, touching ? &b : nullptr) << c.name;
    EXPECT_EQ(b.lastContact, touching ? &a : nullptr) << c.name;
  }
}

TEST(PhysicTest, AFastCharacterMeetsAnotherOnTheWayThroughSubsteps) {
  Physic world;
  CharBody a(1.0f, 1.0f, 1.0f, &world);
  CharBody b(1.0f, 1.0f, 1.0f, &world);
  b.SetPosition({5.0f, 0.0f, 0.0f});
  b.worldCollisionStart = b.position;
  a.worldCollisionStart = {0.0f, 0.0f, 0.0f};
  a.position = {10.0f, 0.0f, 0.0f};  // passed straight through B within one tick
  Physic::CollideCharacters(a, b);
  EXPECT_EQ(a.lastContact, &b);
  EXPECT_TRUE(a.contactFlags & kCharTouchedBody);
  EXPECT_NE(b.position.x, 5.0f);
}

// --- Character against box ---

TEST(PhysicTest, CharacterAgainstBox) {
  {  // Running into a free box: each moves 0.6 of the push; the box takes it as velocity.
    Physic world;
    CharBody c(1.0f, 1.0f, 1.0f, &world);
    CollisionBox x(1.0f, 1.0f, 1.0f, 2.0f, &world);
    c.SetPosition({0.0f, 0.0f, 0.0f});
    c.worldCollisionStart = c.position;
    x.SetPosition({1.5f, 0.0f, 0.0f});
    Physic::CollideCharacterBox(c, x);
    EXPECT_FLOAT_EQ(c.position.x, -0.3f);
    EXPECT_FLOAT_EQ(x.centre.x, 1.8f);
    EXPECT_FLOAT_EQ(x.velocity.x, 0.3f / game::TickLength);
    EXPECT_FLOAT_EQ(x.linearMomentum.x, 2.0f * 0.3f / game::TickLength);
    EXPECT_EQ(c.contactFlags, kCharTouchedBody);
    EXPECT_EQ(x.contactFlags, kBoxTouchedBody);
    EXPECT_TRUE(c.touchingBox);
    EXPECT_EQ(c.lastContact, &x);
  }
  const struct {
    const char* name;
    float cy;  // the character above (stood on) or below (hit from below)
    float expectedCy;
  } fixedCases[] = {{"stood on", 1.8f, 2.0f}, {"hit from below", -1.8f, -2.0f}};
  for (const auto& f : fixedCases) {
    Physic world;
    CharBody c(1.0f, 1.0f, 1.0f, &world);
    CollisionBox x(2.0f, 1.0f, 2.0f, 1.0f, &world);
    x.fixed = true;
    c.SetPosition({0.5f, f.cy, 0.0f});
    c.worldCollisionStart = c.position;
    Physic::CollideCharacterBox(c, x);
    EXPECT_FLOAT_EQ(c.position.y, f.expectedCy) << f.name;
    EXPECT_EQ(x.centre, (NiPoint3{})) << f.name;
    EXPECT_EQ(c.contactFlags, kCharOnBody | kCharTouchedBody) << f.name;
    EXPECT_EQ(x.contactFlags, kBoxVerticalContact | kBoxTouchedBody) << f.name;
    EXPECT_EQ(x.characterOnIt, &c) << f.name;
  }
  {  // A held character pushes a free box the whole way.
    Physic world;
    CharBody c(1.0f, 1.0f, 1.0f, &world);
    CollisionBox x(1.0f, 1.0f, 1.0f, 1.0f, &world);
    c.held = true;
    x.SetPosition({0.0f, 0.0f, 1.5f});
    Physic::CollideCharacterBox(c, x);
    EXPECT_EQ(c.position, (NiPoint3{}));
    EXPECT_FLOAT_EQ(x.centre.z, 2.0f);
    EXPECT_FLOAT_EQ(x.velocity.z, 0.5f / game::TickLength);
    x.fixed = true;  // both held: nothing
    x.SetPosition({0.0f, 0.0f, 0.5f});
    x.contactFlags = 0;
    Physic::CollideCharacterBox(c, x);
    EXPECT_EQ(x.centre.z, 0.5f);
    EXPECT_EQ(x.contactFlags, 0u);
  }
}

// --- Box against box ---

TEST(PhysicTest, BoxPairs) {
  const struct {
    const char* name;
    bool aFixed, bFixed;
    float bx, by;
    float half;
    NiPoint3 aAfter, bAfter;
    std::uint32_t aFlags, bFlags;
  } cases[] = {
      {"free pair side by side", false, false, 1.5f, 0.0f, 1.0f, {-0.25f, 0, 0}, {1.75f, 0, 0},
       kBoxTouchedBody, kBoxTouchedBody},
      // The push's direction from A to B decides: up gives A the vertical flag, down B.
      {"B on A", false, false, 0.0f, 1.5f, 1.0f, {0, -0.25f, 0}, {0, 1.75f, 0},
       kBoxTouchedBody | kBoxVerticalContact, kBoxTouchedBody},
      {"A on fixed B", false, true, 0.0f, -1.5f, 1.0f, {0, 0.5f, 0}, {0, -1.5f, 0}, kBoxTouchedBody,
       kBoxTouchedBody | kBoxVerticalContact},
      {"fixed A, free B", true, false, 1.5f, 0.0f, 1.0f, {0, 0, 0}, {2.0f, 0, 0}, kBoxTouchedBody,
       kBoxTouchedBody},
      {"both fixed", true, true, 0.5f, 0.0f, 1.0f, {0, 0, 0}, {0.5f, 0, 0}, 0, 0},
      {"apart", false, false, 2.5f, 0.0f, 1.0f, {0, 0, 0}, {2.5f, 0, 0}, 0, 0},
      // Overlaps of 10000 or more on every axis are no contact.
      {"huge", false, false, 0.0f, 0.0f, 6000.0f, {0, 0, 0}, {0, 0, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    Physic world;
    CollisionBox a(c.half, c.half, c.half, 1.0f, &world);
    CollisionBox b(c.half, c.half, c.half, 1.0f, &world);
    a.fixed = c.aFixed;
    b.fixed = c.bFixed;
    b.SetPosition({c.bx, c.by, 0.0f});
    Physic::CollideBoxes(a, b);
    EXPECT_NEAR(a.centre.x, c.aAfter.x, 1e-6f) << c.name;
    EXPECT_NEAR(a.centre.y, c.aAfter.y, 1e-6f) << c.name;
    EXPECT_NEAR(b.centre.x, c.bAfter.x, 1e-6f) << c.name;
    EXPECT_NEAR(b.centre.y, c.bAfter.y, 1e-6f) << c.name;
    EXPECT_EQ(a.contactFlags, c.aFlags) << c.name;
    EXPECT_EQ(b.contactFlags, c.bFlags) << c.name;
    EXPECT_EQ(a.velocity, (NiPoint3{})) << c.name;
  }
}

TEST(PhysicTest, TheCollisionPassRunsOnlyWhileEnabledAndClearsTheLastContacts) {
  Physic world;
  CharBody a(1.0f, 1.0f, 1.0f, &world);
  CharBody b(1.0f, 1.0f, 1.0f, &world);
  a.gravity = b.gravity = {};
  a.SetPosition({0, 100, 0});
  b.SetPosition({1.5f, 100, 0});
  CollisionBox x(1.0f, 1.0f, 1.0f, 1.0f, &world);
  x.SetPosition({0, 500, 0});
  x.gravity = {};
  x.characterOnIt = &a;
  world.AddTime(game::TickLength);
  world.Step();
  EXPECT_EQ(a.lastContact, nullptr);
  EXPECT_EQ(world.accumulatedTime, 0.0f);
  world.enabled = true;
  world.AddTime(game::TickLength);
  world.Step();
  EXPECT_EQ(a.lastContact, &b);
  EXPECT_EQ(x.characterOnIt, nullptr);
  EXPECT_NEAR(b.position.x - a.position.x, 2.0001f, 1e-5f);
}


// Contacts describe the last pass only: a character that brushed a box and moved clear of it
// touches nothing in the next pass, the box flag included (hazards and the head push read it).
TEST(PhysicTest, ABoxBrushedInOnePassIsNotTouchedInTheNext) {
  Physic world;
  world.enabled = true;
  CharBody c(1.0f, 1.0f, 1.0f, &world);
  CollisionBox x(1.0f, 1.0f, 1.0f, 2.0f, &world);
  c.gravity = x.gravity = {};
  c.SetPosition({0, 100, 0});
  x.SetPosition({1.5f, 100, 0});
  for (int pass = 0; pass < 2; ++pass) {
    world.AddTime(game::TickLength);
    world.Step();
    const bool first = pass == 0;
    EXPECT_EQ(c.touchingBox, first) << "pass " << pass;
    EXPECT_EQ(c.lastContact, first ? &x : nullptr) << "pass " << pass;
    EXPECT_EQ(c.contactFlags, first ? kCharTouchedBody : 0u) << "pass " << pass;
    EXPECT_EQ(x.contactFlags, first ? kBoxTouchedBody : 0u) << "pass " << pass;
  }
  EXPECT_GT(x.centre.x - c.position.x, 2.0f) << "pushed clear in the first pass";
}

}  // namespace
}  // namespace zov::phys

/*
 * Checks how a character body moves, keeps its contacts, answers rays and belongs to its lists.
 * Some tests call Integrate or RayTest on a body without a world, so that one call's result can be
 * compared exactly; the others add a tick of time to a Physic world and then step it, which also
 * runs collision. Contacts recorded by one step decide the velocity rule of the next, so resting
 * behaviour shows only after several steps. Every body also joins one list shared by all worlds,
 * so the list tests compare against the head they found or the bodies they made.
 */
#include "world/CharBody.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "base/GameGlobals.h"
#include "scene/NiNode.h"
#include "tests/world/PhysicsTestScene.h"
#include "world/CollisionBox.h"
#include "world/Physic.h"

namespace zov::phys {
namespace {

using ni::NiPoint3;

TEST(CharBodyTest, IntegrationReadsTheLastContactsBeforeGravity) {
  const float dt = 1.0f / 60.0f;
  // One tick of gravity, about -1.667. It is computed before the table so that the exact float
  // comparisons below can hold.
  const float g = -100.0f * dt;
  const struct {
    std::uint32_t flags;
    float vy;
    float expectedVy;  // after the contact rule and gravity
    bool grounded;
    bool movingDown;
  } cases[] = {
      {0, 10.0f, 10.0f + g, false, false},     // rising, nothing touched
      {0, 1.0f, 1.0f + g, false, true},        // gravity turned it: falling
      {kCharStepOrFloor, -30.0f, g, true, true},
      {kCharStepOrFloor, 5.0f, 5.0f + g, true, true},  // a jump off the floor keeps its speed
      {kCharOnBody, -30.0f, g, true, true},
      {kCharSpecial, -80.0f, -50.0f + g, false, true},
      {kCharSpecial, -20.0f, -20.0f + g, false, true},
      {kCharClimbable, -80.0f, -1.0f + g, true, true},
      {kCharClimbable | kCharStepOrFloor, -80.0f, g, true, true},  // 0x11 first
  };
  // Row two starts at 1.0 and ends at about -0.667, so it counts as moving down although it
  // entered rising. The jump row ends at about 3.33, still rising, yet stays grounded because the
  // floor contact alone decides that.
  for (const auto& c : cases) {
    CharBody body(1.0f, 2.0f, 1.0f, nullptr);
    body.contactFlags = c.flags;
    body.velocity = {4.0f, c.vy, -2.0f};
    body.SetPosition({0.0f, 10.0f, 0.0f});
    body.Integrate(dt);
    EXPECT_EQ(body.velocity.y, c.expectedVy) << c.flags << " " << c.vy;
    EXPECT_EQ(body.grounded, c.grounded) << c.flags << " " << c.vy;
    EXPECT_EQ(body.movingDownOrGrounded, c.movingDown) << c.flags << " " << c.vy;
    // Sideways speed halves in every row, whatever was touched: 4 becomes 2 and -2 becomes -1.
    EXPECT_EQ(body.velocity.x, 2.0f);
    EXPECT_EQ(body.velocity.z, -1.0f);
    EXPECT_EQ(body.previousPosition, (NiPoint3{0.0f, 10.0f, 0.0f}));
    EXPECT_EQ(body.worldCollisionStart, body.previousPosition);
    // The move uses the velocity after the contact rule and gravity, not the one set above: the
    // first row rises by 8.333 / 60, about 0.139.
    EXPECT_EQ(body.position, (NiPoint3{0.0f, 10.0f, 0.0f} + body.velocity * dt));
  }
}

TEST(CharBodyTest, HeldBodiesStayUnlessTheyIntegrateWhenHeld) {
  Physic world;
  world.enabled = true;
  world.AddTime(game::TickLength);
  const struct {
    bool integrateWhenHeld;
    bool moves;
  } cases[] = {{false, false}, {true, true}};
  for (const auto& c : cases) {
    CharBody body(1.0f, 1.0f, 1.0f, &world);
    body.held = true;
    body.integrateWhenHeld = c.integrateWhenHeld;
    body.SetPosition({0.0f, 50.0f, 0.0f});
    // Set apart from the position, so the equality checked after the step proves that the step
    // wrote it.
    body.worldCollisionStart = {0.0f, 49.0f, 0.0f};
    world.AddTime(game::TickLength);
    world.Step();
    if (c.moves) {
      EXPECT_LT(body.position.y, 50.0f);
      // Integrate alone leaves the start of the move in previousPosition; after a whole step of a
      // held body both points have caught up with the new position.
      EXPECT_EQ(body.previousPosition, body.position);
      EXPECT_EQ(body.worldCollisionStart, body.position);
    } else {
      EXPECT_EQ(body.position, (NiPoint3{0.0f, 50.0f, 0.0f}));
      EXPECT_EQ(body.velocity, (NiPoint3{}));
    }
  }
}

// An owner whose node the test swaps.
struct TestOwner : BodyOwner {
  ni::NiPointer<ni::NiNode> node;
  // The body asks for this again on each Integrate, so a swapped node is seen on the next tick.
  ni::NiAVObject* GetBodyNode() const override { return node.Get(); }
};

TEST(CharBodyTest, ModelExcludingBodiesLeaveOutTheNodeTheirOwnerHasNow) {
  TestOwner owner;
  owner.node = ni::NiNew<ni::NiNode>();
  CharBody body(1.0f, 1.0f, 1.0f, nullptr);
  body.Integrate(game::TickLength);
  EXPECT_EQ(body.excludedNode, nullptr) << "no owner";
  body.owner = &owner;
  body.Integrate(game::TickLength);
  EXPECT_EQ(body.excludedNode, nullptr) << "the flag is clear";
  body.excludeOwnerModel = true;
  body.Integrate(game::TickLength);
  EXPECT_EQ(body.excludedNode, owner.node.Get());
  EXPECT_TRUE(body.excludeOwnerModelCopy);
  owner.node = ni::NiNew<ni::NiNode>();  // a new model
  body.Integrate(game::TickLength);
  EXPECT_EQ(body.excludedNode, owner.node.Get());
}

// The floor contact of the step before zeroes the fall speed, then gravity is added, so a resting
// body shows about -1.667 and never 0.
TEST(CharBodyTest, AGroundedBodyEndsEachTickWithOneTickOfGravity) {
  testing::QueryStateGuard guard;
  auto scene = testing::LoadPhysicsScene(fixtures::MakePhysicsScene());
  Physic world;
  world.enabled = true;
  // The sizes are half extents: standing on the floor at height 0, the body's centre rests at 1.0.
  CharBody body(0.5f, 1.0f, 0.5f, &world);
  body.SetPosition({0.0f, 3.0f, 0.0f});
  for (int tick = 0; tick < 120; ++tick) {
    world.AddTime(game::TickLength);
    world.Step();
  }
  EXPECT_NEAR(body.position.y, 1.0f, 0.05f);
  for (int tick = 0; tick < 5; ++tick) {
    world.AddTime(game::TickLength);
    world.Step();
    EXPECT_TRUE(body.contactFlags & kCharStepOrFloor);
    EXPECT_TRUE(body.grounded);
    EXPECT_EQ(body.velocity.y, -100.0f * game::TickLength);
  }
}

// A body out of its world keeps the contacts of its last pass. A collision tree that goes
// (a stage streamed out) leaves no contact naming it; those on other trees close up in order.
TEST(CharBodyTest, ABodyAsleepForgetsATreeThatGoesAndKeepsTheOthers) {
  testing::QueryStateGuard guard;
  // The body stands on the first tree's floor; the second's, half a unit up, does not
  // block (0x40) but is recorded too.
  fixtures::PhysicsSceneBuilder solid, seeThrough;
  solid.AddFloor(-10.0f, 10.0f, -10.0f, 10.0f, 0.0f, 10.0f, 0x01);
  seeThrough.AddFloor(-10.0f, 10.0f, -10.0f, 10.0f, 0.5f, 10.0f, 0x42);
  auto going = testing::LoadPhysicsScene(solid);
  auto staying = testing::LoadPhysicsScene(seeThrough);
  Physic world;
  world.enabled = true;
  CharBody body(0.5f, 1.0f, 0.5f, &world);
  // The feet start at 0.5 and drop to 0. At rest the box spans heights 0 to 2, so it still cuts
  // the floor at 0.5 and both trees are recorded.
  body.SetPosition({1.0f, 1.5f, 1.0f});
  auto step = [&world](int ticks) {
    for (int tick = 0; tick < ticks; ++tick) {
      world.AddTime(game::TickLength);
      world.Step();
    }
  };
  step(30);
  std::vector<TriangleRef> kept;
  bool touchedGoing = false;
  // Used slots are packed from the front, so the first empty flag byte ends the list. The flag
  // bytes and the slots run in parallel.
  for (int i = 0; i < CharBody::kContactSlots && body.contactFlagBytes[i] != CharBody::kEmptySlot; ++i) {
    touchedGoing = touchedGoing || body.contactSlots[i].bsp == going.bsp.Get();
    if (body.contactSlots[i].bsp == staying.bsp.Get()) kept.push_back(body.contactSlots[i]);
  }
  ASSERT_TRUE(touchedGoing);
  ASSERT_FALSE(kept.empty());

  // Out of the world, the body is passed over by the next step, so its old contacts are not
  // rewritten.
  body.SetActive(false);
  step(1);
  // This has to reach bodies that have left their world, and it runs while the tree's pointer is
  // still held.
  PhysObject::ForgetTreeInEveryBody(going.bsp.Get());
  going.bsp = nullptr;
  for (int i = 0; i < CharBody::kContactSlots; ++i) {
    // With slots going, staying, going, staying, the two staying entries end up in slots 0 and 1,
    // each with its flag byte, and the rest are cleared.
    if (static_cast<std::size_t>(i) < kept.size()) {
      EXPECT_EQ(body.contactSlots[i], kept[static_cast<std::size_t>(i)]) << i;
      EXPECT_EQ(body.contactFlagBytes[i], 0x42) << i;
    } else {
      EXPECT_EQ(body.contactFlagBytes[i], CharBody::kEmptySlot) << i;
      EXPECT_EQ(body.contactSlots[i], TriangleRef{}) << i;
    }
  }
}

TEST(CharBodyTest, RayTestsOfTheBodysBox) {
  CharBody body(1.0f, 2.0f, 1.0f, nullptr);
  body.SetPosition({10.0f, 0.0f, 0.0f});
  // The box spans x 9 to 11, y -2 to 2 and z -1 to 1. The ray sloping 0.2 in z is already at 1.8
  // when it reaches x = 9, so it misses.
  const struct {
    NiPoint3 origin;
    NiPoint3 direction;
    bool ignoreInside;
    bool hit;
    float tHit;  // expected when hit
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, false, true, 9.0f},
      {{0, 0, 0}, {1, 0, 0}, true, true, 9.0f},
      {{0, 0, 0}, {-1, 0, 0}, false, false, 0},
      {{0, 0, 0}, {1, 0, 0.2f}, false, false, 0},     // passes beside
      {{10, 1, 0}, {1, 0, 0}, false, true, 1.0f},     // from inside: the exit
      {{10, 1, 0}, {1, 0, 0}, true, false, 0},
      {{10, 1, 0}, {0, 0, 0}, false, true, FLT_MAX},  // inside, going nowhere
      // Parallel to the y slab: inside it only the other axes count; outside it, a miss.
      {{0, 1.5f, 0}, {1, 0, 0}, false, true, 9.0f},
      {{0, 2.5f, 0}, {1, 0, 0}, false, false, 0},
      {{0, 1.5f, 0}, {1, 0.000009f, 0}, false, true, 9.0f},
      {{30, 0, 0}, {-1, 0, 0}, false, false, 0},      // entry at 19, beyond the limit
  };
  for (const auto& c : cases) {
    // On entry this is the farthest distance accepted, on a hit the distance found, and on a miss
    // it stays 15. The standing ray inside the box still reports FLT_MAX, above that limit.
    float tHit = 15.0f;
    EXPECT_EQ(body.RayTest(c.origin, c.direction, &tHit, c.ignoreInside), c.hit)
        << c.origin.x << "," << c.origin.y << " dir " << c.direction.x << "," << c.direction.z;
    EXPECT_EQ(tHit, c.hit ? c.tHit : 15.0f) << c.origin.x << "," << c.origin.y;
  }
  float tHit = 15.0f;
  body.skipRayTest = true;
  EXPECT_FALSE(body.RayTest({0, 0, 0}, {1, 0, 0}, &tHit, false));
  body.skipRayTest = false;
  body.active = false;
  EXPECT_FALSE(body.RayTest({0, 0, 0}, {1, 0, 0}, &tHit, false));
}

TEST(CharBodyTest, BodiesJoinTheBodyListNewestFirstAndLeaveItAnywhere) {
  Physic world;
  // Other bodies may already be listed, so the test compares with this head instead of null.
  const PhysObject* before = PhysObject::GetListHead();
  auto a = std::make_unique<CharBody>(1.0f, 1.0f, 1.0f, &world);
  auto b = std::make_unique<CollisionBox>(1.0f, 1.0f, 1.0f, 1.0f, &world);
  auto c = std::make_unique<CharBody>(1.0f, 1.0f, 1.0f, &world);
  EXPECT_EQ(PhysObject::GetListHead(), c.get());
  EXPECT_EQ(c->next, b.get());
  EXPECT_EQ(b->next, a.get());
  EXPECT_EQ(a->next, before);
  EXPECT_EQ(world.bodyCount, 3);
  // The world's own lists run oldest first, the reverse of the shared list, and boxes have a list
  // apart from characters. The body count covers both.
  EXPECT_EQ(world.characterList, a.get());
  EXPECT_EQ(a->nextInWorld, c.get());
  EXPECT_EQ(world.boxList, b.get());

  b.reset();
  EXPECT_EQ(c->next, a.get());
  EXPECT_EQ(a->previous, c.get());
  EXPECT_EQ(world.boxList, nullptr);
  EXPECT_EQ(world.bodyCount, 2);

  // Deactivating leaves the character list; activating appends it again, once.
  a->SetActive(false);
  EXPECT_EQ(world.characterList, c.get());
  EXPECT_EQ(world.bodyCount, 1);
  a->SetActive(false);
  EXPECT_EQ(world.bodyCount, 1);
  a->SetActive(true);
  a->SetActive(true);
  EXPECT_EQ(c->nextInWorld, a.get());
  EXPECT_EQ(a->nextInWorld, nullptr);
  EXPECT_EQ(world.bodyCount, 2);
  // The second removal finds nothing and must not lower the count again.
  world.RemoveCharacter(a.get());
  world.RemoveCharacter(a.get());
  EXPECT_EQ(world.bodyCount, 1);

  c.reset();
  // Leaving the world did not take this body off the shared list, so it becomes the head.
  EXPECT_EQ(PhysObject::GetListHead(), a.get());
  EXPECT_EQ(a->previous, nullptr);
  a.reset();
  EXPECT_EQ(PhysObject::GetListHead(), before);
}

TEST(CharBodyTest, AWorldGoingFirstLeavesItsBodiesWithoutAWorld) {
  auto world = std::make_unique<Physic>();
  CharBody body(1.0f, 1.0f, 1.0f, world.get());
  CollisionBox box(1.0f, 1.0f, 1.0f, 1.0f, world.get());
  CharBody other(1.0f, 1.0f, 1.0f, world.get());
  // The world clears the links of its bodies as it goes, since their destructors run later and
  // would otherwise follow a freed world.
  world.reset();
  EXPECT_EQ(body.world, nullptr);
  EXPECT_EQ(body.nextInWorld, nullptr);
  EXPECT_EQ(box.world, nullptr);
  body.SetActive(false);
  body.SetActive(true);  // no world to join
  EXPECT_EQ(PhysObject::GetListHead(), &other);
}

}  // namespace
}  // namespace zov::phys

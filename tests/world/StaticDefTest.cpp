/*
 * Builds one definition scene per parameter text, reads it with ReadStaticDef and compares the
 * resulting Def with the row of the table. The rows cover a bare shape, a shape after an On or Off
 * physics prefix, and texts that must give no Def. The sounds and the model are checked on the
 * Defs that were made.
 */
#include "world/StaticDef.h"

#include <gtest/gtest.h>

#include <cstring>

#include "DefReaderTestKit.h"

namespace zov::game {
namespace {

using fixtures::DefsNifBuilder;
using test::DefNode;

// The prefix takes eight values before the shape: "off" with eight empty fields still reaches
// Polygon and reads the first value as 0, while "Off" with seven values and no shape gives null. A
// collision code of 300 comes out as 44, its low eight bits (300 - 256).
TEST(StaticDefTest, ParameterTexts) {
  const float defaults[8] = {0.2f, 10.0f, 60.0f, 10.0f, 0.2f, 5.0f, 0.5f, 10.0f};
  struct Case {
    const char* params;
    bool made;
    int polygon;
    int code;
    float center[3];
    float half[3];
    bool physicsOn;
    bool hasPhysics;
    float physics0;
  } cases[] = {
      {"Polygon", true, 1, 0, {0, 0, 0}, {0, 0, 0}, false, false, 0.2f},
      {"polygon,7", true, 1, 7, {0, 0, 0}, {0, 0, 0}, false, false, 0.2f},
      {"Box,300,1,2,3,4,5,6", true, 0, 44, {1, 2, 3}, {4, 5, 6}, false, false, 0.2f},
      {"box,1,1,2,3", true, 0, 1, {1, 2, 3}, {0, 0, 0}, false, false, 0.2f},
      {"On,1,2,3,4,5,6,7,8,Box,2,0,0,0,1,1,1", true, 0, 2, {0, 0, 0}, {1, 1, 1}, true, true, 1.0f},
      {"off,,,,,,,,,Polygon", true, 1, 0, {0, 0, 0}, {0, 0, 0}, false, true, 0.0f},
      {"Off,1,2,3,4,5,6,7", false, 0, 0, {0, 0, 0}, {0, 0, 0}, false, false, 0.0f},
      {"Off,", false, 0, 0, {0, 0, 0}, {0, 0, 0}, false, false, 0.0f},
      {"Cylinder,1", false, 0, 0, {0, 0, 0}, {0, 0, 0}, false, false, 0.0f},
      {"", false, 0, 0, {0, 0, 0}, {0, 0, 0}, false, false, 0.0f},
  };
  for (const Case& c : cases) {
    DefsNifBuilder defs;
    defs.Definition("StaticDef::Crate", c.params, {defs.MeshNode("Model")});
    DefNode def(defs);
    test::RecordingServices services;
    std::unique_ptr<StaticDef> crate = ReadStaticDef(def.node, &services.services);
    ASSERT_EQ(crate != nullptr, c.made) << c.params;
    // A refused text has nothing more to compare.
    if (!crate) continue;
    EXPECT_EQ(crate->IsPolygon, c.polygon) << c.params;
    EXPECT_EQ(crate->CollisionCode, c.code) << c.params;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(crate->BoxCenter[i], c.center[i]) << c.params;
      EXPECT_EQ(crate->BoxHalfExtents[i], c.half[i]) << c.params;
    }
    EXPECT_EQ(crate->PhysicsOn, c.physicsOn) << c.params;
    EXPECT_EQ(crate->HasPhysicsParameters, c.hasPhysics) << c.params;
    EXPECT_EQ(crate->PhysicsParameters[0], c.physics0) << c.params;
    // Without the prefix the eight physics values must stay at their defaults, compared byte for
    // byte.
    if (!c.hasPhysics) {
      EXPECT_EQ(0, std::memcmp(crate->PhysicsParameters, defaults, sizeof defaults));
    }
    // Every StaticDef loads the box sounds, idle first.
    ASSERT_EQ(services.loaded.size(), 6u);
    EXPECT_EQ(services.loaded[0], "Sounds/Level1/AMBIENCE-HAULDEPOT/Box-Idle_loop.wav");
    // Handles follow the load order, so idle is 1 and the jump sounds are 2 to 6.
    EXPECT_EQ(crate->IdleSound, 1u);
    EXPECT_EQ(crate->JumpSounds, (std::vector<std::uint32_t>{2, 3, 4, 5, 6}));
    ASSERT_TRUE(crate->Model);
    EXPECT_EQ(crate->Model->GetParent(), nullptr);
    EXPECT_FALSE(crate->Animated);
  }
}

}  // namespace
}  // namespace zov::game

#include "world/DebrisDef.h"

#include <gtest/gtest.h>

#include "DefReaderTestKit.h"

namespace zov::game {
namespace {

using fixtures::DefsNifBuilder;
using test::DefNode;

TEST(DebrisDefTest, ParameterTexts) {
  struct Case {
    const char* params;
    int shape;  // 0: nothing made
    float size[3];
    float mass;
  } cases[] = {
      {"Box,1,2,3,4", 1, {1, 2, 3}, 4},
      {"box,1,2", 1, {1, 2, 0}, 0},
      {"Sphere,2.5", 2, {2.5f, 0, 0}, 0},
      {"SPHERE,2,9", 2, {2, 0, 0}, 9},
      {"Cone,1,2", 0, {}, 0},
      {"Box", 0, {}, 0},
      {"", 0, {}, 0},
  };
  for (const Case& c : cases) {
    DefsNifBuilder defs;
    defs.Definition("DebrisDef::Plank", c.params, {defs.MeshNode("PlankModel")});
    DefNode def(defs);
    std::unique_ptr<DebrisDef> plank = ReadDebrisDef(def.node);
    ASSERT_EQ(plank != nullptr, c.shape != 0) << c.params;
    if (!plank) continue;
    EXPECT_EQ(plank->Shape, c.shape);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(plank->Size[i], c.size[i]) << c.params;
    EXPECT_EQ(plank->Mass, c.mass) << c.params;
    ASSERT_TRUE(plank->Model);
    EXPECT_EQ(plank->Model->GetParent(), nullptr);
  }
}

}  // namespace
}  // namespace zov::game

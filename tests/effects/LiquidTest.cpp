/*
 * Checks liquid surfaces without looking at drawn pixels: how they share and release their layer
 * resource, which look a kind and flow give, how waves move the vertices, and how the layers
 * scroll. Each test builds a small square with MakeSurface, or a bare shape, turns it into a
 * liquid through LiquidLevel, and then calls the per-frame work directly. Creating a liquid
 * already changes the surface, its heights, colours and base map included, so some checks need no
 * frame at all.
 */
#include "effects/Liquid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectsTestLevel.h"
#include "effects/EffectDefs.h"
#include "scene/NiSourceTexture.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

// A 4-vertex surface with a textured base map and, optionally, a vertex-colour property.
ni::NiPointer<ni::NiTriShape> MakeSurface(bool vertexColours, float y = 0.0f) {
  // The corners lie on two x lines and two z lines, so each vertex shares its x with one neighbour
  // and its z with another. The wave tests rely on that.
  ni::NiPointer<ni::NiTriShapeData> data = ni::NiNew<ni::NiTriShapeData>();
  data->vertexCount = 4;
  data->vertices = {{0, y, 0}, {4, y, 0}, {4, y, 4}, {0, y, 4}};
  data->triangleCount = 2;
  data->triangleList = {0, 1, 2, 0, 2, 3};
  ni::NiPointer<ni::NiTriShape> surface = ni::NiNew<ni::NiTriShape>();
  surface->data = data.Get();
  ni::NiPointer<ni::NiTexturingProperty> texturing = ni::NiNew<ni::NiTexturingProperty>();
  // The new texture is held only by a temporary here, so the property has to keep its own
  // reference for it to outlive this statement.
  texturing->SetBaseTexture(ni::NiNew<ni::NiSourceTexture>().Get());
  surface->AttachProperty(texturing.Get());
  if (vertexColours) surface->AttachProperty(ni::NiNew<ni::NiVertexColorProperty>().Get());
  return surface;
}

struct LiquidLevel : EffectsTestLevel {
  LiquidDef* Def(const char* name, int kind) {
    auto def = std::make_unique<LiquidDef>(name);
    def->Kind = kind;
    return static_cast<LiquidDef*>(library.Add(std::move(def)));
  }
  // Hides the base level's Make. The flow along x and z and the wave height default to 0, which
  // gives a still, flat liquid.
  Liquid* Make(LiquidDef* def, ni::NiTriShape* surface, float fx = 0, float fz = 0, float wave = 0) {
    return static_cast<Liquid*>(def->CreateLiquid(level, &level, surface, fx, fz, wave));
  }
};

TEST(LiquidTest, LavaSurfacesShareOneResourceDrawnOnceAFrameAndNotWhileCulled) {
  LiquidLevel level;
  LiquidDef* lava = level.Def("Liquid_Lava", 0);
  ni::NiPointer<ni::NiTriShape> a = MakeSurface(true);
  ni::NiPointer<ni::NiTriShape> b = MakeSurface(true);
  Liquid* first = level.Make(lava, a.Get());
  Liquid* second = level.Make(lava, b.Get());
  ASSERT_TRUE(first->Resource);
  EXPECT_EQ(first->Resource, second->Resource);
  EXPECT_EQ(level.level.LiquidShares.size(), 1u);
  EXPECT_EQ(first->Resource->LayerCount, 5);
  EXPECT_EQ(first->ColourMode, 3);

  // Both surfaces do their frame work, yet the counter rises by one per frame: six calls leave it
  // at 3.
  for (int frame = 1; frame <= 3; ++frame) {
    first->PostUpdate();
    second->PostUpdate();
    EXPECT_EQ(first->Resource->FrameCounter, static_cast<std::uint32_t>(frame));
  }
  a->culledFrames = 1;
  b->culledFrames = 1;
  first->PostUpdate();
  second->PostUpdate();
  EXPECT_EQ(first->Resource->FrameCounter, 3u) << "not drawn while its surfaces are culled";
  // Only the second surface is in view now, so the shared layers are drawn in its call, not in the
  // first one's.
  b->culledFrames = 0;
  first->PostUpdate();
  second->PostUpdate();
  EXPECT_EQ(first->Resource->FrameCounter, 4u) << "the visible one draws it";

  // The shared entry stays as long as one liquid still uses it and goes with the last.
  delete first;
  EXPECT_EQ(level.level.LiquidShares.size(), 1u);
  delete second;
  EXPECT_TRUE(level.level.LiquidShares.empty());
}

TEST(LiquidTest, StillAndFlowingLooksAndWaveHeights) {
  LiquidLevel level;
  LiquidDef* lava = level.Def("Liquid_Lava", 0);
  ni::NiPointer<ni::NiTriShape> flowing = MakeSurface(true, 2.0f);
  // The flow alone changes the look: this lava has 3 layers and colour mode 4, while still lava
  // has 5 and mode 3.
  Liquid* liquid = level.Make(lava, flowing.Get(), 1.0f, 0.0f, 0.5f);
  EXPECT_EQ(liquid->Resource->LayerCount, 3);
  EXPECT_EQ(liquid->ColourMode, 4);
  EXPECT_EQ(liquid->Speeds[0][0], 0.04f);
  EXPECT_EQ(liquid->Speeds[2][1], 0.0f);
  EXPECT_EQ(liquid->BaseHeight, 2.0f);
  for (const ni::NiPoint3& v : flowing->data->vertices) {
    // The height at age 0, set on creation before any tick. m lies between 0.2 and 1, so y stays
    // within 2.1 and 2.5; the corner at x = 0, z = 0 gets m of about 0.971 and y of about 2.485.
    const float m = 0.6f + 0.2f * (std::sin(2.12f * std::cos(v.z) + 0.11f * v.x) + std::cos(2.14f * std::sin(v.x) + 0.11f * v.z));
    EXPECT_NEAR(v.y, 2.0f + 0.5f * m, 1e-5f);
  }
  // MakeSurface gives no colours, so creating the liquid has added one per vertex.
  EXPECT_EQ(flowing->data->colors.size(), 4u);

  LiquidDef* water = level.Def("Liquid_Water", 2);
  ni::NiPointer<ni::NiTriShape> pool = MakeSurface(false);
  Liquid* still = level.Make(water, pool.Get());
  EXPECT_EQ(still->ColourMode, 0);
  EXPECT_EQ(still->Resource->LayerCount, 3);
  EXPECT_EQ(still->Resource->Alpha[1]->flags, 67);
  EXPECT_EQ(still->Resource->Polygons[1]->textureCoords[0].u, 1.0f) << "(-1, -1) scale: -u + 1";
  // MakeSurface attaches the texturing property first, hence index 0. Its base map now shows the
  // target that the layers are drawn into.
  auto* texturing = dynamic_cast<ni::NiTexturingProperty*>(pool->properties[0].Get());
  EXPECT_EQ(texturing->maps[0].renderedTexture.Get(), still->Resource->Target.Get());
}

// The wave's per-axis terms are shared by vertices on one grid line; a vertex moved sideways
// between frames (or given a NaN coordinate) still gets its own value.
TEST(LiquidTest, WaveFollowsVerticesMovedBetweenFrames) {
  LiquidLevel level;
  LiquidDef* lava = level.Def("Liquid_Lava", 0);
  ni::NiPointer<ni::NiTriShape> surface = MakeSurface(true, 2.0f);
  Liquid* liquid = level.Make(lava, surface.Get(), 1.0f, 0.0f, 0.5f);
  // Computes the height from the base height of 2, never from the vertex's current y, so frames do
  // not add up.
  auto expected = [&](const ni::NiPoint3& v) {
    const float t = liquid->Age;
    return 2.0f + 0.5f * (0.6f + 0.2f * (std::sin(2.12f * std::cos(v.z + t) + 0.11f * v.x) +
                                         std::cos(2.14f * std::sin(v.x + t) + 0.11f * v.z)));
  };
  std::vector<ni::NiPoint3>& vertices = surface->data->vertices;
  // Vertex 2 stays at x = 4, so a term carried over from the neighbour would be wrong for one of
  // the two.
  vertices[1].x = 7.5f;  // off the grid line it shared
  vertices[3].z = std::nanf("");
  // Age is set by hand and the wave run directly, so no tick alters the time that expected uses.
  liquid->Age = 0.75f;  // 0.75 s of ticks
  liquid->AnimateColours();
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (i == 3) continue;
    EXPECT_FLOAT_EQ(vertices[i].y, expected(vertices[i])) << "vertex " << i;
  }
  EXPECT_TRUE(std::isnan(vertices[3].y));
  // Once z is a number again the height must recover, so neither the old NaN height nor a term
  // made from it may linger.
  vertices[3].z = 4.0f;
  liquid->AnimateColours();
  EXPECT_FLOAT_EQ(vertices[3].y, expected(vertices[3]));
}

TEST(LiquidTest, ScrollOffsetsWrapAndShiftTheLayerBack) {
  LiquidLevel level;
  ni::NiPointer<ni::NiTriShape> pool = MakeSurface(false);
  Liquid* water = level.Make(level.Def("Liquid_Water", 2), pool.Get());
  const float u0 = water->Resource->Polygons[0]->textureCoords[0].u;
  // Only the stored offset is set, not the coordinate. The step of 0.1 takes the offset to 1.05,
  // which wraps to 0.05, while the coordinate moves by the step less the wrap: 0.1 - 1 = -0.9.
  water->Offsets[0][0] = 0.95f;
  water->PendingTime = 1.0f;  // speed 0.1: 0.95 + 0.1 passes 1
  water->PostUpdate();
  EXPECT_NEAR(water->Offsets[0][0], 0.05f, 1e-5f);
  EXPECT_NEAR(water->Resource->Polygons[0]->textureCoords[0].u, u0 + 0.1f - 1.0f, 1e-5f);
}

TEST(LiquidTest, SlimeWithoutAVertexColourPropertyIsDeleted) {
  LiquidLevel level;
  ni::NiPointer<ni::NiTriShape> slime = MakeSurface(false);
  GameObject* object = level.Make(level.Def("Liquid_Slime", 1), slime.Get());
  // Slime needs the vertex colours that this surface lacks, so its first tick ends it.
  EXPECT_FALSE(EffectsTestLevel::Tick(object));
  // A surface without a base map is never drawn into but stays.
  ni::NiPointer<ni::NiTriShape> bare = ni::NiNew<ni::NiTriShape>();
  bare->data = ni::NiNew<ni::NiTriShapeData>();
  auto* kept = static_cast<Liquid*>(level.Make(level.Def("Liquid_Lava", 0), bare.Get()));
  // With no base map there is nothing to show the layers on, so no resource is made, and both the
  // tick and the frame work have to cope with its absence.
  EXPECT_FALSE(kept->Resource);
  GameObject* keptObject = kept;
  EXPECT_TRUE(EffectsTestLevel::Tick(keptObject));
  EXPECT_TRUE(kept->PostUpdate());
}

}  // namespace
}  // namespace zov::game

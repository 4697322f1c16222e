/*
 * Checks the ring of scorch marks and the marks it makes. A hit near a live mark resets that
 * mark's age and takes no slot; any other hit fills the next slot and, once the ring has wrapped,
 * retires the mark held there. The other tests set a mark's age directly to check its colours, and
 * place marks on many surfaces to check the quad's orientation in the world.
 */
#include "effects/ScorchMark.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectsTestLevel.h"
#include "effects/MarkInstance.h"
#include "scene/NiGeometryData.h"
#include "scene/NiSourceTexture.h"
#include "world/ScorchMarkDefs.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

// The raw mark and factory pointers stay usable because the library owns both definitions. The
// ring is made last, since it needs the factory and the factory needs its mark definition.
struct MarkLevel : EffectsTestLevel {
  MarkLevel() {
    auto markDef = std::make_unique<ScorchMarkDef>("Scorch_Mark");
    markDef->Texture = ni::NiNew<ni::NiSourceTexture>();
    mark = markDef.get();
    library.Add(std::move(markDef));
    auto factoryDef = std::make_unique<SMarkFactoryDef>("SMarkFactory");
    factoryDef->MarkDef = mark;
    factory = factoryDef.get();
    library.Add(std::move(factoryDef));
    ring = MarkInstance::Create(&level, factory, &level, 64, "MarkEffectInstance");
  }
  ScorchMarkDef* mark = nullptr;
  SMarkFactoryDef* factory = nullptr;
  std::unique_ptr<MarkInstance> ring;
};

TEST(ScorchMarkTest, NearbyHitsRefreshAndTheRingReusesItsOldestSlot) {
  MarkLevel level;
  MarkInstance& ring = *level.ring;
  EXPECT_EQ(ring.Slots.size(), 64u);
  ASSERT_TRUE(ring.AddMark(0, {0, 0, 0}, {}, {0, 0, 1}));
  ScorchMark* first = ring.Slots[0];
  first->Age = 3.0f;  // 3 s of ticks
  EXPECT_FALSE(ring.AddMark(1, {0.59f, 0, 0}, {}, {0, 0, 1})) << "within 0.3 + 0.3";
  EXPECT_EQ(first->Age, 0.0f);
  // A refresh must leave the next slot empty, or repeated hits on one spot would use up the ring.
  EXPECT_EQ(ring.Slots[1], nullptr);
  EXPECT_FALSE(ring.AddMark(7, {0.59f, 0, 0}, {}, {0, 0, 1})) << "an unknown kind has kind 0's radius";
  EXPECT_TRUE(ring.AddMark(0, {0.61f, 0, 0}, {}, {0, 0, 1}));

  // A burnt-out mark no longer refreshes: a new mark goes beside it.
  first->Age = first->Lifetime + 1.0f;
  GameObject* object = first;
  ASSERT_TRUE(EffectsTestLevel::Tick(object));
  // Burning out releases the quad, but the mark itself lives on and keeps its slot until the ring
  // comes round to it.
  EXPECT_FALSE(first->Quad);
  EXPECT_TRUE(ring.AddMark(0, {-0.1f, 0, 0}, {}, {0, 0, 1}));
  // Slots 0 to 2 hold the marks at 0, 0.61 and -0.1; the two refreshes took none.
  EXPECT_EQ(ring.NextSlot, 3u);

  // The marks stand 10 units apart, far beyond 0.6, so none refreshes another. These 61 fill slots
  // 3 to 63 and wrap NextSlot to 0.
  for (int i = 3; i < 64; ++i) ASSERT_TRUE(ring.AddMark(0, {10.0f * i, 0, 0}, {}, {0, 0, 1}));
  EXPECT_EQ(ring.NextSlot, 0u);
  ASSERT_TRUE(ring.AddMark(0, {-50, 0, 0}, {}, {0, 0, 1}));
  EXPECT_NE(ring.Slots[0], first);
  // The ring only flags the old mark, and the object remains until its own update. That is why
  // first can still be read here.
  EXPECT_EQ(first->Dead, 1);
  object = first;
  EXPECT_FALSE(EffectsTestLevel::Tick(object)) << "deleted on its next update";
}

TEST(ScorchMarkTest, GlowsWhiteCoolsToBlackThenFades) {
  MarkLevel level;
  ASSERT_TRUE(level.ring->AddMark(0, {}, {}, {0, 0, 1}));
  ScorchMark& mark = *level.ring->Slots[0];
  EXPECT_GE(mark.Lifetime, 4.0f);
  EXPECT_LE(mark.Lifetime, 10.0f);
  mark.Lifetime = 8.0f;  // the random draw made fixed, inside its range checked above
  struct Case {
    float age, emissive, alpha;
  };
  // With a lifetime of 8, the glow falls to 0 over the first half: at age 2 it is 1 - 2 / 4 = 0.5.
  // Alpha stays at 1 until age 4, then falls over the second half: at age 6 it is 1 - 2 / 4 = 0.5.
  for (const Case& c : {Case{0.001f, 1.0f, 1.0f}, Case{2.0f, 0.5f, 1.0f}, Case{4.0f, 0.0f, 1.0f},
                        Case{6.0f, 0.0f, 0.5f}, Case{8.0f, 0.0f, 0.0f}}) {
    mark.Age = c.age;
    ASSERT_TRUE(mark.PostUpdate());
    EXPECT_NEAR(mark.Material->emissive.r, c.emissive, 1e-3f) << c.age;
    EXPECT_NEAR(mark.Material->alpha, c.alpha, 1e-3f) << c.age;
  }
}

// The triple product of the columns: +1 for a rotation, -1 for a mirrored one. It can't rule out
// skew alone, so the test also checks each column's length and the right angles between them.
float Determinant(const ni::NiMatrix3& m) {
  return m.GetColumn(0).Dot(m.GetColumn(1).Cross(m.GetColumn(2)));
}

// On every surface the mark is turned by a rotation (no mirror, no skew) that takes its
// quad's drawn face to the normal, spun about the normal, and its corners stand 0.01 off
// the surface on the room's side.
TEST(ScorchMarkTest, LiesFlatOnEverySurfaceTurnedByARotation) {
  // Includes normals that are not unit length, and ones exactly and nearly opposite the quad's own
  // +z face, where a turn from +z to the normal has no clear axis.
  const ni::NiPoint3 normals[] = {{1, 0, 0},  {-1, 0, 0},   {0, 1, 0},     {0, -1, 0},         {0, 0, 1},
                                  {0, 0, -2}, {1, 0, 1},    {-1, 0, 1},    {-0.5f, 1, 0},      {0, 1, 0.5f},
                                  {0.3f, -1, 0.4f}, {1e-4f, 0, -1}};
  MarkLevel level;
  int index = 0;
  for (const ni::NiPoint3& normal : normals) {
    SCOPED_TRACE(testing::Message() << "normal " << normal.x << " " << normal.y << " " << normal.z);
    ni::NiPoint3 n = normal;
    ni::NiPoint3::Normalize(n);
    // Points 10 units apart keep each mark from refreshing the one before, so slot numbers follow
    // the loop.
    const ni::NiPoint3 point{10.0f * static_cast<float>(index), 1.0f, 2.0f};
    ASSERT_TRUE(level.ring->AddMarkOnSurface(0, point, normal));
    const ScorchMark& mark = *level.ring->Slots[index++];
    const ni::NiMatrix3& r = mark.Node->world.rotation;
    EXPECT_NEAR(Determinant(r), 1.0f, 1e-4f);
    for (int column = 0; column < 3; ++column) {
      EXPECT_NEAR(r.GetColumn(column).Dot(r.GetColumn(column)), 1.0f, 1e-4f) << column;
      EXPECT_NEAR(r.GetColumn(column).Dot(r.GetColumn((column + 1) % 3)), 0.0f, 1e-4f) << column;
    }
    const ni::NiPoint3 face = r.GetColumn(2);
    EXPECT_NEAR(face.Dot(n), 1.0f, 1e-4f);
    // Corners in the world: 0.01 off the surface, and the triangles wound counter-clockwise
    // about the normal, the face the renderer draws.
    const auto& data = static_cast<const ni::NiTriShapeData&>(*mark.Quad->data);
    std::vector<ni::NiPoint3> corners;
    for (const ni::NiPoint3& v : data.vertices) corners.push_back(mark.Node->world * v);
    for (const ni::NiPoint3& corner : corners) EXPECT_NEAR((corner - point).Dot(n), 0.01f, 1e-5f);
    for (std::size_t t = 0; t < 2; ++t) {
      const ni::NiPoint3& a = corners[data.triangleList[3 * t]];
      const ni::NiPoint3& b = corners[data.triangleList[3 * t + 1]];
      const ni::NiPoint3& c = corners[data.triangleList[3 * t + 2]];
      // For a counter-clockwise triangle (b - a) x (c - a) points towards the viewer, so a
      // positive dot product means it faces the room.
      EXPECT_GT((b - a).Cross(c - a).Dot(n), 0.0f) << "triangle " << t;
    }
  }
}

}  // namespace
}  // namespace zov::game

/*
 * Checks a camera's view geometry and its two lists of screen-space items. A new camera must have
 * a default frustum, six planes and a world-to-clip matrix that agree with each other. The polygon
 * list closes up when an item is removed, while the texture list leaves a hole that the next
 * addition fills; two helpers turn the polygon list into a short string so that its layout can be
 * compared at once. The other tests cover attached properties, the screen texture's own property
 * and rectangles, and what a frustum change leaves alone.
 */
#include "scene/NiCamera.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/NiPropertyState.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiTexturingProperty.h"

namespace zov::ni {
namespace {

TEST(NiCameraTest, NewCameraLooksDownXWithItsDefaultFrustum) {
  NiPointer<NiCamera> camera = NiNew<NiCamera>();
  EXPECT_EQ(camera->frustum, NiFrustum{});
  EXPECT_EQ(camera->frustum.left, -0.5f);
  EXPECT_EQ(camera->frustum.farDistance, 2.0f);
  EXPECT_EQ(camera->viewport, NiViewport{});
  EXPECT_EQ(camera->worldDirection, (NiPoint3{1, 0, 0}));
  EXPECT_EQ(camera->worldUp, (NiPoint3{0, 1, 0}));
  EXPECT_EQ(camera->worldRight, (NiPoint3{0, 0, 1}));
  // A plane stores a normal and a constant, and the distance is normal·p minus that constant. For
  // x = 1.5 the near plane gives 1.5 - 1 = 0.5 and the far plane -1.5 + 2 = 0.5, both positive and
  // so inside.
  EXPECT_EQ(camera->planes[NiCamera::kNearPlane], (NiPlane{{1, 0, 0}, 1.0f}));
  EXPECT_EQ(camera->planes[NiCamera::kFarPlane], (NiPlane{{-1, 0, 0}, -2.0f}));
  EXPECT_FALSE(camera->HasBound());

  // Points inside the frustum are on the inside of all six planes; each side's
  // neighbour outside is outside that plane only.
  auto inside = [&](const NiPoint3& p) {
    for (const NiPlane& plane : camera->planes) {
      if (plane.Distance(p) <= 0.0f) return false;
    }
    return true;
  };
  EXPECT_TRUE(inside({1.5f, 0.0f, 0.0f}));
  // The sides open by 0.5 per unit of depth, so at x = 1.5 the limit is 0.75: 0.7 is still inside
  // and the 0.8 used below is outside. Left is negative z because worldRight is +z.
  EXPECT_TRUE(inside({1.5f, 0.7f, -0.7f}));
  EXPECT_FALSE(inside({0.5f, 0.0f, 0.0f}));   // before near
  EXPECT_FALSE(inside({2.5f, 0.0f, 0.0f}));   // beyond far
  EXPECT_FALSE(inside({1.5f, 0.0f, -0.8f}));  // left
  EXPECT_FALSE(inside({1.5f, 0.0f, 0.8f}));   // right
  EXPECT_FALSE(inside({1.5f, 0.8f, 0.0f}));   // top
  EXPECT_FALSE(inside({1.5f, -0.8f, 0.0f}));  // bottom

  // World to clip: the frustum's near corner maps to (-1, 1, 0, near).
  const NiPoint3 corner{1.0f, 0.5f, -0.5f};
  float clip[4];
  // Each row is dotted with (x, y, z, 1), so r[3] is the translation part. The result is not yet
  // divided by w; here w is 1, the depth of the corner along the view direction.
  for (int row = 0; row < 4; ++row) {
    const float* r = camera->worldToClip[row];
    clip[row] = r[0] * corner.x + r[1] * corner.y + r[2] * corner.z + r[3];
  }
  EXPECT_FLOAT_EQ(clip[0], -1.0f);
  EXPECT_FLOAT_EQ(clip[1], 1.0f);
  EXPECT_FLOAT_EQ(clip[2], 0.0f);
  EXPECT_FLOAT_EQ(clip[3], 1.0f);
}

TEST(NiCameraTest, DegenerateSidePlaneHasAZeroNormal) {
  // The second and last vectors are equal and the factor is 0, so there are no two directions to
  // span a plane. The result must be exactly zero, constant included, even though the point is not
  // the origin; a plain normalization of a zero vector would give NaNs.
  const NiPlane plane = MakeFrustumSidePlane({5, 5, 5}, {1, 0, 0}, 0.0f, {0, 0, 1}, {1, 0, 0});
  EXPECT_EQ(plane, (NiPlane{{0, 0, 0}, 0.0f}));
}

NiPointer<NiScreenPolygon> Polygon(const char* name) {
  const NiPoint3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  NiPointer<NiScreenPolygon> polygon = NiNew<NiScreenPolygon>(3, corners, nullptr, nullptr);
  polygon->anchor = static_cast<std::uint8_t>(name[0]);  // a tag for Slots()
  return polygon;
}

// Writes one character per slot, the tag or '-' for an empty slot, so the string shows order, gaps
// and list length together.
std::string Slots(const std::vector<NiPointer<NiScreenPolygon>>& list) {
  std::string out;
  for (const auto& p : list) out += p ? static_cast<char>(p->anchor) : '-';
  return out;
}

TEST(NiCameraTest, ScreenPolygonSlots) {
  NiPointer<NiCamera> camera = NiNew<NiCamera>();
  NiPointer<NiScreenPolygon> a = Polygon("A");
  NiPointer<NiScreenPolygon> b = Polygon("B");
  NiPointer<NiScreenPolygon> c = Polygon("C");
  EXPECT_EQ(camera->AddScreenPolygon(a.Get()), 0u);
  EXPECT_EQ(camera->AddScreenPolygon(b.Get()), 1u);
  EXPECT_EQ(camera->AddScreenPolygon(c.Get()), 2u);
  camera->RemoveScreenPolygon(a.Get());
  // B and C move down one index and the freed slot stays at the end, so the list keeps its length
  // of 3. An index returned earlier by AddScreenPolygon is therefore no longer valid after a
  // removal.
  EXPECT_EQ(Slots(camera->screenPolygons), "BC-");
  // Only the local pointer still holds the polygon, which proves that the camera let go of its
  // reference.
  EXPECT_EQ(a->GetRefCount(), 1u);
  // D takes the empty slot 2 instead of growing the list. The temporary pointer dies at the end of
  // this statement, so from then on the camera's list alone keeps D alive.
  EXPECT_EQ(camera->AddScreenPolygon(Polygon("D").Get()), 2u);
  EXPECT_EQ(camera->AddScreenPolygon(b.Get()), 3u);  // no duplicate check
  EXPECT_EQ(Slots(camera->screenPolygons), "BCDB");

  // Adding a screen texture compacts the polygon list first.
  camera->screenPolygons = {nullptr, b};
  NiPointer<NiScreenTexture> t1 = NiNew<NiScreenTexture>(nullptr);
  camera->AddScreenTexture(t1.Get());
  EXPECT_EQ(Slots(camera->screenPolygons), "B-");
}

TEST(NiCameraTest, ScreenTextureSlotsAreReused) {
  NiPointer<NiCamera> camera = NiNew<NiCamera>();
  NiPointer<NiScreenTexture> t1 = NiNew<NiScreenTexture>(nullptr);
  NiPointer<NiScreenTexture> t2 = NiNew<NiScreenTexture>(nullptr);
  NiPointer<NiScreenTexture> t3 = NiNew<NiScreenTexture>(nullptr);
  camera->AddScreenTexture(t1.Get());
  camera->AddScreenTexture(t2.Get());
  // Null must take no slot: the size checked below is still 2.
  camera->AddScreenTexture(nullptr);
  camera->RemoveScreenTexture(t1.Get());
  ASSERT_EQ(camera->screenTextures.size(), 2u);
  // Removal leaves a hole here instead of shifting, so t2 keeps index 1.
  EXPECT_EQ(camera->screenTextures[0], nullptr);
  EXPECT_EQ(t1->GetRefCount(), 1u);
  camera->AddScreenTexture(t3.Get());
  EXPECT_EQ(camera->screenTextures[0], t3.Get());
  EXPECT_EQ(camera->screenTextures[1], t2.Get());
}

TEST(NiCameraTest, ScreenPolygonProperties) {
  const NiPoint3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const NiTexCoord uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  NiPointer<NiScreenPolygon> polygon = NiNew<NiScreenPolygon>(4, corners, uv, nullptr);
  EXPECT_EQ(polygon->positions.size(), 4u);
  EXPECT_EQ(polygon->textureCoords[2], (NiTexCoord{1, 1}));
  EXPECT_TRUE(polygon->colors.empty());

  NiPointer<NiAlphaProperty> alpha1 = NiNew<NiAlphaProperty>();
  NiPointer<NiAlphaProperty> alpha2 = NiNew<NiAlphaProperty>();
  NiPointer<NiZBufferProperty> zbuffer = NiNew<NiZBufferProperty>();
  polygon->AttachProperty(alpha1.Get());
  polygon->AttachProperty(zbuffer.Get());
  // alpha2 is of the same kind as alpha1, so it replaces it and the list stays at two entries.
  polygon->AttachProperty(alpha2.Get());
  ASSERT_EQ(polygon->properties.size(), 2u);
  EXPECT_EQ(polygon->properties[0], alpha2.Get());  // at the old one's position
  EXPECT_EQ(polygon->properties[1], zbuffer.Get());

  NiPropertyState* state = polygon->GetPropertyState();
  // The state is indexed by kind of property, not by order of attachment: alpha is at 0 and
  // z-buffer at 11. A kind the polygon lacks, such as 3, holds the default object.
  EXPECT_EQ(state->properties[0], alpha2.Get());
  EXPECT_EQ(state->properties[11], zbuffer.Get());
  EXPECT_EQ(state->properties[3], NiPropertyState::GetDefaultProperty(3));
  // Slots are never reset: a property taken off the polygon stays in its state.
  polygon->properties.clear();
  EXPECT_EQ(polygon->GetPropertyState(), state);
  EXPECT_EQ(state->properties[11], zbuffer.Get());
}

TEST(NiCameraTest, ScreenTextureMakesItsOwnTexturingProperty) {
  NiPointer<NiSourceTexture> texture = NiNew<NiSourceTexture>();
  NiPointer<NiScreenTexture> screen = NiNew<NiScreenTexture>(texture.Get());
  ASSERT_TRUE(screen->texturingProperty);
  EXPECT_EQ(screen->texturingProperty->applyMode, 0u);
  const NiTexturingProperty::MapRecord& base = screen->texturingProperty->maps[0];
  EXPECT_EQ(base.texture, texture.Get());
  EXPECT_EQ(base.clampMode, 0u);
  EXPECT_EQ(base.k, -75);
  EXPECT_EQ(screen->AddRect(1, 2, 3, 4, 5, 6, {1, 1, 1, 1}), 0u);
  EXPECT_EQ(screen->AddRect(-1, -2, 3, 4, 5, 6, {1, 1, 1, 1}), 1u);
  // The second argument is the left edge, so -2 rather than -1 arrives here, and negative
  // positions are kept as they are.
  EXPECT_EQ(screen->rects[1].left, -2);
  EXPECT_EQ(screen->changeFlags, 0);
}

TEST(NiCameraTest, SetFrustumRaisesNearAndKeepsThePlanes) {
  // The expected values fit a lower limit of far / 10000 for near: 1000 gives 0.1 and 10000 gives
  // 1, both above the near passed in, while 100 gives 0.01 and leaves 2 unchanged.
  struct Case {
    float nearIn, farIn, nearOut;
  } cases[] = {{0.01f, 1000.0f, 0.1f}, {0.5f, 10000.0f, 1.0f}, {2.0f, 100.0f, 2.0f}};
  for (const Case& c : cases) {
    NiPointer<NiCamera> camera = new NiCamera;
    NiPlane before = camera->planes[NiCamera::kLeftPlane];
    camera->SetFrustum({-0.77f, 0.77f, 0.51f, -0.51f, c.nearIn, c.farIn});
    EXPECT_EQ(camera->frustum, (NiFrustum{-0.77f, 0.77f, 0.51f, -0.51f, c.nearOut, c.farIn})) << c.nearIn;
    // SetFrustum stores the new values without recomputing the planes, so until something else
    // updates them they still describe the old frustum.
    EXPECT_EQ(camera->planes[NiCamera::kLeftPlane], before);
  }
}

}  // namespace
}  // namespace zov::ni

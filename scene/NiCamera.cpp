/*
 * Turns a camera's world transform and frustum into view axes, six planes and a world-to-clip
 * matrix, and draws frames with them. UpdateWorldData derives the axes first, then the planes,
 * then the matrix, since the later steps read the axes. SetFrustum and ReadFromStream change
 * inputs without refreshing that derived data, so UpdateWorldData has to run before WorldToScreen
 * or DrawScene sees the new values. Screen textures and polygons sit in slot lists where null
 * marks a free slot, and slot order is draw order.
 */
#include "scene/NiCamera.h"

#include <algorithm>
#include <cmath>

#include "scene/NiCullContext.h"
#include "scene/NiOutline.h"
#include "scene/NiRenderer.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiStream.h"

namespace zov::ni {

namespace {

void SetRow(float row[4], const NiPoint3& coefficients, float constant) {
  row[0] = coefficients.x;
  row[1] = coefficients.y;
  row[2] = coefficients.z;
  row[3] = constant;
}

}  // namespace

NiPlane MakeFrustumSidePlane(const NiPoint3& location, const NiPoint3& direction, float extent,
                             const NiPoint3& axis, const NiPoint3& other) {
  // With the camera at the origin, direction (1,0,0), up (0,1,0), right (0,0,1) and a left extent
  // of -0.5, the edge vector is (1,0,-0.5) and its cross product with up is (0.5,0,1). That normal
  // points into the view: the point (1,0,0) gives 0.5, above the constant 0.
  const NiPoint3 v = (direction + axis * extent).Cross(other);
  const float length = std::sqrt(v.Dot(v));
  NiPlane plane;
  if (length > 1e-6f) plane.normal = v * (1.0f / length);
  plane.constant = plane.normal.Dot(location);
  return plane;
}

NiCamera::NiCamera() {
  UpdateWorldData();
  worldBound.center = world.translation;
}

// Members go in reverse order: the screen polygons, the screen textures, the id lists.
NiCamera::~NiCamera() = default;

// The matrix step comes last because it reads the three axes set here.
void NiCamera::UpdateWorldData() {
  const NiPoint3& location = world.translation;
  worldDirection = world.rotation.GetColumn(0);
  worldUp = world.rotation.GetColumn(1);
  worldRight = world.rotation.GetColumn(2);
  const NiPoint3& d = worldDirection;
  // A point p is on the inner side when normal.Dot(p) >= constant. From the origin with near 1 and
  // far 100, a point at depth 50 passes both: 50 >= 1 and -50 >= -100.
  planes[kNearPlane] = {d, d.Dot(location + d * frustum.nearDistance)};
  planes[kFarPlane] = {-d, (-d).Dot(location + d * frustum.farDistance)};
  planes[kLeftPlane] = MakeFrustumSidePlane(location, d, frustum.left, worldRight, worldUp);
  // The right and bottom planes negate the last argument; otherwise their normals would point out
  // of the view.
  planes[kRightPlane] = MakeFrustumSidePlane(location, d, frustum.right, worldRight, -worldUp);
  planes[kTopPlane] = MakeFrustumSidePlane(location, d, frustum.top, worldUp, worldRight);
  planes[kBottomPlane] = MakeFrustumSidePlane(location, d, frustum.bottom, worldUp, -worldRight);
  UpdateWorldToClip();
}

void NiCamera::UpdateWorldToClip() {
  // Each row maps v = p - location linearly; its constant is the row applied to
  // -location, so that the row applies to p itself.
  const NiPoint3& location = world.translation;
  const NiFrustum& f = frustum;
  const NiPoint3& d = worldDirection;
  // Extents are slopes per unit of depth. With left -0.5 and right 0.5, a point at depth 10 and 5
  // to the right gets x = 10 and w = 10, so x / w is 1 at the right edge. Opposite extents must
  // differ, as their difference is the divisor.
  auto scaledRow = [&](const NiPoint3& axis, float sum, float width) {
    return NiPoint3{(2.0f * axis.x - sum * d.x) / width, (2.0f * axis.y - sum * d.y) / width,
                    (2.0f * axis.z - sum * d.z) / width};
  };
  const NiPoint3 x = scaledRow(worldRight, f.right + f.left, f.right - f.left);
  const NiPoint3 y = scaledRow(worldUp, f.top + f.bottom, f.top - f.bottom);
  // Maps the near distance to z / w = 0 and the far distance to 1, so the two distances must
  // differ.
  const float depthScale = f.farDistance / (f.farDistance - f.nearDistance);
  const NiPoint3 z = d * depthScale;
  SetRow(worldToClip[0], x, -x.Dot(location));
  SetRow(worldToClip[1], y, -y.Dot(location));
  SetRow(worldToClip[2], z,
         -z.Dot(location) - f.nearDistance * f.farDistance / (f.farDistance - f.nearDistance));
  SetRow(worldToClip[3], d, -d.Dot(location));
}

void NiCamera::SetFrustum(const NiFrustum& newFrustum) {
  frustum = newFrustum;
  // A far of 20000 raises a near of 1 to 2; a far of 500 with a near of 0 gives 0.05, which the
  // next line lifts to 0.1.
  frustum.nearDistance = std::max(newFrustum.nearDistance, newFrustum.farDistance / 10000.0f);
  if (frustum.nearDistance < 0.1f) frustum.nearDistance = 0.1f;
}

bool NiCamera::WorldToScreen(const NiPoint3& point, float& x, float& y) const {
  auto apply = [&point](const float row[4]) {
    return row[0] * point.x + row[1] * point.y + row[2] * point.z + row[3];
  };
  const float w = apply(worldToClip[3]);
  // The negated comparison also rejects a NaN w. Depth is not tested further, so a point beyond
  // the far plane still gets a position.
  if (!(w > 1e-5f)) return false;
  x = apply(worldToClip[0]) / w;
  y = apply(worldToClip[1]) / w;
  if (x < -1.0f || x > 1.0f || y < -1.0f || y > 1.0f) return false;
  // With a viewport from 0 to 1, a normalised x of 0.5 becomes 0.25 + 0.5 = 0.75.
  x = (viewport.right - viewport.left) * x * 0.5f + (viewport.right + viewport.left) * 0.5f;
  y = (viewport.top - viewport.bottom) * y * 0.5f + (viewport.top + viewport.bottom) * 0.5f;
  return true;
}

void NiCamera::DrawScene(NiAVObject* scene) {
  // Keeps a reference to the scene until the frame is finished.
  const NiPointer<NiAVObject> hold(scene);
  const bool cull = scene && scene->HasBound();
  if (!renderer) {
    if (cull) NiCullContext(this).Process(scene);
    return;
  }
  NiOutline::ResetFrame();
  renderer->SetCameraData(world.translation, worldDirection, worldUp, worldRight, frustum,
                          viewport);
  renderer->BeginFrame();
  if (cull) {
    const bool sorting = renderer->BeginSorting(this);
    NiCullContext context(this);
    context.renderer = renderer;
    context.Process(scene);
    NiOutline::FlushBatch(this);
    if (sorting) renderer->EndSorting(this);
    // These polygons are drawn once and their slots emptied, so the last loop does not draw them
    // again. Without a scene to cull they stay in the list and the last loop draws them.
    for (NiPointer<NiScreenPolygon>& polygon : screenPolygons) {
      if (!polygon || !polygon->strip || !polygon->afterScene) continue;
      renderer->RenderScreenPolygon(polygon.Get());
      polygon = nullptr;
    }
  }
  // Indexing and a counted local pointer keep the loop valid if a draw call changes the list or
  // drops the object.
  for (std::size_t i = 0; i < screenTextures.size(); ++i) {
    const NiPointer<NiScreenTexture> texture = screenTextures[i];
    if (texture) renderer->RenderScreenTexture(texture.Get());
  }
  for (std::size_t i = 0; i < screenPolygons.size(); ++i) {
    const NiPointer<NiScreenPolygon> polygon = screenPolygons[i];
    if (polygon) renderer->RenderScreenPolygon(polygon.Get());
  }
  renderer->EndFrame();
}

void NiCamera::AddScreenTexture(NiScreenTexture* screenTexture) {
  CompactScreenPolygons();
  if (!screenTexture) return;
  const auto empty = std::find(screenTextures.begin(), screenTextures.end(), nullptr);
  if (empty != screenTextures.end()) {
    *empty = screenTexture;
  } else {
    screenTextures.emplace_back(screenTexture);
  }
}

void NiCamera::RemoveScreenTexture(NiScreenTexture* screenTexture) {
  if (!screenTexture) return;
  const auto it = std::find(screenTextures.begin(), screenTextures.end(), screenTexture);
  if (it != screenTextures.end()) *it = nullptr;
}

// A null polygon is accepted; the returned index then names a slot that is still empty.
std::uint32_t NiCamera::AddScreenPolygon(NiScreenPolygon* polygon) {
  const auto empty = std::find(screenPolygons.begin(), screenPolygons.end(), nullptr);
  if (empty != screenPolygons.end()) {
    *empty = polygon;
    return static_cast<std::uint32_t>(empty - screenPolygons.begin());
  }
  screenPolygons.emplace_back(polygon);
  return static_cast<std::uint32_t>(screenPolygons.size() - 1);
}

void NiCamera::RemoveScreenPolygon(NiScreenPolygon* polygon) {
  if (polygon) {
    const auto it = std::find(screenPolygons.begin(), screenPolygons.end(), polygon);
    if (it != screenPolygons.end()) *it = nullptr;
  }
  CompactScreenPolygons();
}

void NiCamera::CompactScreenPolygons() {
  // Slots A, empty, B become A, B, empty. The stable form matters because draw order follows slot
  // order.
  std::stable_partition(screenPolygons.begin(), screenPolygons.end(),
                        [](const NiPointer<NiScreenPolygon>& p) { return p != nullptr; });
}

void NiCamera::ReadFromStream(NiStream& stream) {
  NiAVObject::ReadFromStream(stream);
  // The reads follow the stored field order and must not be rearranged. The frustum is stored as
  // read, without SetFrustum's limits on near.
  frustum.left = stream.ReadFloat();
  frustum.right = stream.ReadFloat();
  frustum.top = stream.ReadFloat();
  frustum.bottom = stream.ReadFloat();
  frustum.nearDistance = stream.ReadFloat();
  frustum.farDistance = stream.ReadFloat();
  viewport.left = stream.ReadFloat();
  viewport.right = stream.ReadFloat();
  viewport.top = stream.ReadFloat();
  viewport.bottom = stream.ReadFloat();
  lodAdjust = stream.ReadFloat();
  sceneLinkId = stream.ReadU32();
  stream.ReadU32Array(fileLinkIds0);
  if (stream.GetVersion() >= 0x04010004) stream.ReadU32Array(fileLinkIds1);
}

}  // namespace zov::ni

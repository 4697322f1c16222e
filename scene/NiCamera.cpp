#include "scene/NiCamera.h"

#include <algorithm>
#include <cmath>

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

void NiCamera::UpdateWorldData() {
  const NiPoint3& location = world.translation;
  worldDirection = world.rotation.GetColumn(0);
  worldUp = world.rotation.GetColumn(1);
  worldRight = world.rotation.GetColumn(2);
  const NiPoint3& d = worldDirection;
  planes[kNearPlane] = {d, d.Dot(location + d * frustum.nearDistance)};
  planes[kFarPlane] = {-d, (-d).Dot(location + d * frustum.farDistance)};
  planes[kLeftPlane] = MakeFrustumSidePlane(location, d, frustum.left, worldRight, worldUp);
  planes[kRightPlane] = MakeFrustumSidePlane(location, d, frustum.right, worldRight, -worldUp);
  planes[kTopPlane] = MakeFrustumSidePlane(location, d, frustum.top, worldUp, worldRight);
  planes[kBottomPlane] = MakeFrustumSidePlane(location, d, frustum.bottom, worldUp, -worldRight);
  UpdateWorldToClip();
}

void NiCamera::UpdateWorldToClip() {
  const NiPoint3& location = world.translation;
  const NiFrustum& f = frustum;
  const NiPoint3 x =
      (worldRight * 2.0f - worldDirection * (f.right + f.left)) * (1.0f / (f.right - f.left));
  const NiPoint3 y =
      (worldUp * 2.0f - worldDirection * (f.top + f.bottom)) * (1.0f / (f.top - f.bottom));
  const float depthScale = f.farDistance / (f.farDistance - f.nearDistance);
  const NiPoint3 z = worldDirection * depthScale;
  SetRow(worldToClip[0], x, -x.Dot(location));
  SetRow(worldToClip[1], y, -y.Dot(location));
  SetRow(worldToClip[2], z, -z.Dot(location) - f.nearDistance * depthScale);
  SetRow(worldToClip[3], worldDirection, -worldDirection.Dot(location));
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
  std::stable_partition(screenPolygons.begin(), screenPolygons.end(),
                        [](const NiPointer<NiScreenPolygon>& p) { return p != nullptr; });
}

void NiCamera::ReadFromStream(NiStream& stream) {
  NiAVObject::ReadFromStream(stream);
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

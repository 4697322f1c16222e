#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiAVObject.h"

namespace zov::ni {

class NiRenderer;
class NiScreenPolygon;
class NiScreenTexture;

// A view of the scene: its world axes, frustum planes and world-to-clip matrix, and the
// screen objects drawn over the scene.
class NiCamera : public NiAVObject {
 public:
  enum Plane { kNearPlane, kFarPlane, kLeftPlane, kRightPlane, kTopPlane, kBottomPlane };

  // Computes the world data from the identity world transform at once.
  NiCamera();
  std::string_view GetClassName() const override { return "NiCamera"; }
  void ReadFromStream(NiStream& stream) override;
  bool HasBound() const override { return false; }
  // The base world transform, then the world axes, planes and world-to-clip matrix.
  void UpdateWorldTransform() override;
  // Follows the camera's location; the radius stays.
  void UpdateWorldBound() override;

  // The point's viewport position (0 at the left and bottom, 1 at the right and top with
  // the default viewport). False for a point behind the camera, leaving x and y as they
  // were, and for one outside the frustum's sides, after writing the normalised values.
  bool WorldToScreen(const NiPoint3& point, float& x, float& y) const;
  // One frame of the scene and the screen objects through the renderer. Without a
  // renderer the scene is still culled.
  void DrawScene(NiAVObject* scene);

  // The world axes and the six planes from the world transform and the frustum: the
  // direction, up and right axes are the world rotation's columns 0, 1 and 2.
  void UpdateWorldData();
  // The rows map a world point to clip x, y, z and w.
  void UpdateWorldToClip();
  // Near is raised to far / 10000, and then to at least 0.1. Planes and matrix keep their
  // values until the next world update.
  void SetFrustum(const NiFrustum& newFrustum);

  // Goes into the first empty slot, or is appended; the polygon list is compacted
  // first. A null texture does nothing more.
  void AddScreenTexture(NiScreenTexture* screenTexture);
  // Empties the first slot holding it; the list keeps its length.
  void RemoveScreenTexture(NiScreenTexture* screenTexture);
  // Returns the slot index, which changes whenever polygons are removed or textures
  // added; callers remove polygons by pointer. Adding twice draws twice.
  std::uint32_t AddScreenPolygon(NiScreenPolygon* polygon);
  void RemoveScreenPolygon(NiScreenPolygon* polygon);
  // Moves the polygons, in order, to the front; the list keeps its length.
  void CompactScreenPolygons();

  NiPoint3 worldDirection;
  NiPoint3 worldUp;
  NiPoint3 worldRight;
  NiPlane planes[6];
  NiFrustum frustum;
  NiViewport viewport;
  float worldToClip[4][4] = {};
  float lodAdjust = 1.0f;
  std::uint32_t sceneLinkId = kNoLinkId;    // read, never resolved
  std::vector<std::uint32_t> fileLinkIds0;  // read, never resolved
  std::vector<std::uint32_t> fileLinkIds1;
  std::vector<NiPointer<NiScreenTexture>> screenTextures;  // empty slots allowed
  std::vector<NiPointer<NiScreenPolygon>> screenPolygons;  // empty slots allowed
  NiRenderer* renderer = nullptr;                          // not counted; set by game code

 protected:
  ~NiCamera() override;
};

// A side plane of a view volume through `location`: the unit normal of
// (direction + extent * axis) x other, or the zero normal when that is degenerate.
NiPlane MakeFrustumSidePlane(const NiPoint3& location, const NiPoint3& direction, float extent,
                             const NiPoint3& axis, const NiPoint3& other);

}  // namespace zov::ni

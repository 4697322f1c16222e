#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiMath.h"

namespace zov::render::xd3d {
class XD3DDevice;
class XD3DResource;
}  // namespace zov::render::xd3d

namespace zov::ni {

class NiAccumulator;
class NiCamera;
class NiDynamicEffectState;
class NiGeometry;
class NiGeometryData;
class NiGeometryGroup;
class NiParticles;
class NiPropertyState;
class NiRenderedTexture;
class NiScreenPolygon;
class NiScreenTexture;
class NiSourceTexture;
class NiTexture;

// What scene code draws through. Every renderer joins the process-wide renderer list
// while it lives; textures are announced to and purged from the renderers on it.
class NiRenderer {
 public:
  enum ClearFlags : std::uint32_t { kClearColor = 1, kClearStencil = 2, kClearDepth = 4 };

  NiRenderer();
  NiRenderer(const NiRenderer&) = delete;
  NiRenderer& operator=(const NiRenderer&) = delete;
  virtual ~NiRenderer();

  // Prepares the device texture now; false refuses the texture.
  virtual bool PrecacheTexture(NiSourceTexture* texture);
  // Forgets everything made for the texture.
  virtual void PurgeTexture(NiTexture* texture);
  virtual render::xd3d::XD3DDevice* GetDevice();
  // Binds a device texture made elsewhere (movie frames) to a texture.
  virtual void SetTextureDeviceData(NiTexture* texture, render::xd3d::XD3DResource* deviceTexture);
  virtual void DisplayFrame() = 0;
  // rect: four floats in [0, 1], or null for the whole target; flags: ClearFlags.
  virtual void ClearBuffer(const float* rect, std::uint32_t flags) = 0;
  virtual void SetBackgroundColor(const NiColor& color) = 0;
  virtual std::uint32_t GetTargetWidth() = 0;
  virtual std::uint32_t GetTargetHeight() = 0;
  virtual void BeginFrame() = 0;
  virtual void EndFrame() = 0;
  virtual void SetCameraData(const NiPoint3& location, const NiPoint3& direction,
                             const NiPoint3& up, const NiPoint3& right, const NiFrustum& frustum,
                             const NiViewport& viewport) = 0;
  // A NiTriShape or NiTriStrips, drawn now or handed to the sorter.
  virtual void RenderShape(NiGeometry* geometry) = 0;
  // The geometry will be drawn in `distance` draws (at most kPrefetchDistance): start
  // loading what its draw will read at that distance's depth. Nothing by default.
  static constexpr int kPrefetchDistance = 5;
  virtual void PrefetchGeometry(NiGeometry* geometry, int distance);
  virtual void RenderParticles(NiParticles* particles) = 0;
  virtual void RenderScreenTexture(NiScreenTexture* screenTexture) = 0;
  virtual void RenderScreenPolygon(NiScreenPolygon* polygon) = 0;
  // True when the sorter started for this camera.
  virtual bool BeginSorting(NiCamera* camera) = 0;
  virtual void EndSorting(NiCamera* camera) = 0;
  virtual NiAccumulator* GetSorter() = 0;
  virtual void SetSorter(NiAccumulator* sorter) = 0;
  // Draws into the texture from now on; null returns to the back buffer.
  virtual bool SetRenderTarget(NiRenderedTexture* target) = 0;
  virtual bool CreateRenderTarget(NiRenderedTexture* target) = 0;
  virtual NiGeometryGroup* CreateGeometryGroup(std::uint32_t type) = 0;
  virtual void ReleaseGeometryGroup(NiGeometryGroup* group) = 0;
  // Makes the renderer data of a geometry data object that has none.
  virtual void CreateGeometryData(NiGeometryGroup* group, NiGeometryData* data) = 0;
  virtual void PrecacheGeometry(NiGeometry* geometry, bool flag) = 0;

  // Each listed renderer's PrecacheTexture in list order; false at the first refusal,
  // the rest unasked. True with no renderer.
  static bool PrecacheTextureAll(NiSourceTexture* texture);
  // In registration order.
  static std::vector<NiRenderer*>& GetRendererList();

  // Set by the implementation while it draws one object.
  NiPropertyState* currentPropertyState = nullptr;
  NiDynamicEffectState* currentEffectState = nullptr;
};

}  // namespace zov::ni

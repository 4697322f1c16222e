/*
 * Keeps in one object the device, the active target, the camera matrices and the state, light,
 * texture and pipeline helpers that drawing shares. Geometry takes one of two routes: through the
 * current sorter, which collects it between StartAccumulating and FinishAccumulating, or past it
 * through RenderImmediate. Data still to be packed waits in pending_, grouped by block, and a ring
 * of ten slots serves dynamic vertex buffers. The helpers belong to the renderer and are lent out
 * as raw pointers, so those pointers must not outlive it.
 */
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "render/xd3d/XD3DTypes.h"
#include "scene/NiAccumulator.h"
#include "scene/NiPointer.h"
#include "scene/NiRenderer.h"

namespace zov::ni {
class NiGeometryData;
class NiSkinInstance;
struct NiTransform;
}  // namespace zov::ni

namespace zov::render::nixbox {

class NiGeometryBufferData;
class NiXBoxGeometryGroup;
struct NiXBoxBlock;
struct NiXBoxChip;
class NiXBoxLightManager;
class NiXBoxRenderState;
class NiXBoxTextureManager;
class NiXBoxTexturePipeline;

// The renderer over the emulated Xbox device: camera, frame, clears and presents, draws
// geometry in texture passes and particles as camera-facing quads, switches render
// targets and hands out geometry groups.
class NiXBoxRenderer : public ni::NiRenderer {
 public:
  // Defers alpha-blended geometry of one camera's cull visit and draws it after the
  // opaque scene: unsorted geometry in arrival order, then the rest far to near.
  class Accumulator : public ni::NiAccumulator {
   public:
    explicit Accumulator(NiXBoxRenderer* renderer) : renderer_(renderer) {}
    bool StartAccumulating(ni::NiCamera* camera) override;
    void FinishAccumulating() override;
    bool RegisterObject(ni::NiGeometry* geometry) override;

   private:
    ni::NiCamera* camera_ = nullptr;
    NiXBoxRenderer* renderer_;
    // Being constexpr, this fixes the choice at compile time; no caller can switch it for a single
    // pass.
    static constexpr bool observeNoSortHint_ = true;
    // Both lists hold raw pointers and keep nothing alive, so registered geometry has to exist
    // until the pass that collected it has been drawn.
    std::vector<ni::NiGeometry*> sorted_;
    std::vector<ni::NiGeometry*> unsorted_;
  };

  struct RenderTarget {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 30;
    xd3d::XD3DResource* texture = nullptr;  // none for the back buffer
    xd3d::XD3DResource* color = nullptr;
    xd3d::XD3DResource* depth = nullptr;
  };

  // Particles per draw call: 16-bit indices reach 65536 vertices.
  static constexpr std::uint32_t kParticleBatch = 16384;

  explicit NiXBoxRenderer(xd3d::XD3DDevice* device);
  // Defined out of line because several unique_ptr members point to types only forward-declared
  // here; deleting them needs the complete types.
  ~NiXBoxRenderer() override;

  bool PrecacheTexture(ni::NiSourceTexture* texture) override;
  void PurgeTexture(ni::NiTexture* texture) override;
  xd3d::XD3DDevice* GetDevice() override { return device_; }
  void SetTextureDeviceData(ni::NiTexture* texture, xd3d::XD3DResource* deviceTexture) override;
  void DisplayFrame() override;
  void ClearBuffer(const float* rect, std::uint32_t flags) override;
  void SetBackgroundColor(const ni::NiColor& color) override;
  // Follows the active target, not the back buffer, so the result can change after
  // SetRenderTarget. The pointer is used without a null check, so currentTarget_ must always point
  // at a live target.
  std::uint32_t GetTargetWidth() override { return currentTarget_->width; }
  std::uint32_t GetTargetHeight() override { return currentTarget_->height; }
  void BeginFrame() override;
  // Only drops the flag; no device call is made here.
  void EndFrame() override { inFrame_ = false; }
  void SetCameraData(const ni::NiPoint3& location, const ni::NiPoint3& direction, const ni::NiPoint3& up,
                     const ni::NiPoint3& right, const ni::NiFrustum& frustum, const ni::NiViewport& viewport) override;
  void RenderShape(ni::NiGeometry* geometry) override;
  void PrefetchGeometry(ni::NiGeometry* geometry, int distance) override;
  void RenderParticles(ni::NiParticles* particles) override;
  void RenderScreenTexture(ni::NiScreenTexture* screenTexture) override;
  void RenderScreenPolygon(ni::NiScreenPolygon* polygon) override;
  bool BeginSorting(ni::NiCamera* camera) override;
  void EndSorting(ni::NiCamera* camera) override;
  ni::NiAccumulator* GetSorter() override { return sorter_; }
  // Stores the pointer without taking ownership or finishing the sorter it replaces, so the caller
  // keeps the new one alive while it is set.
  void SetSorter(ni::NiAccumulator* sorter) override { sorter_ = sorter; }
  bool SetRenderTarget(ni::NiRenderedTexture* target) override;
  bool CreateRenderTarget(ni::NiRenderedTexture* target) override;
  ni::NiGeometryGroup* CreateGeometryGroup(std::uint32_t type) override;
  void ReleaseGeometryGroup(ni::NiGeometryGroup* group) override;
  void CreateGeometryData(ni::NiGeometryGroup* group, ni::NiGeometryData* data) override;
  void PrecacheGeometry(ni::NiGeometry* geometry, bool flag) override;

  // Draws one geometry now, past the sorter.
  void RenderImmediate(ni::NiGeometry* geometry);
  void PrecacheData(ni::NiGeometryData* data, std::uint32_t callerFlags);
  void PackPending();
  std::uint32_t NextBlockId();
  xd3d::XD3DResource* GetDynamicVertexBuffer(std::uint32_t bytes);

  NiXBoxRenderState* GetRenderState() const { return renderState_.get(); }
  NiXBoxLightManager* GetLightManager() const { return lightManager_.get(); }
  NiXBoxTextureManager* GetTextureManager() const { return textureManager_.get(); }
  NiXBoxTexturePipeline* GetTexturePipeline() const { return pipeline_.get(); }
  NiXBoxGeometryGroup* GetDefaultGroup() const { return defaultGroup_; }
  std::uint32_t GetFrameCounter() const { return frameCounter_; }
  std::uint32_t GetRingIndex() const { return ringIndex_; }
  std::uint32_t GetBackgroundColor() const { return backgroundColor_; }

 private:
  struct PendingItem {
    // The counted pointer keeps queued data alive until its item is removed, while chip and the
    // entry's block are plain pointers that whoever owns them must keep valid.
    ni::NiPointer<ni::NiGeometryData> data;
    std::uint32_t flags = 0;
    NiXBoxChip* chip = nullptr;
  };
  struct PendingEntry {
    std::uint32_t id = 0;
    NiXBoxBlock* block = nullptr;
    std::vector<PendingItem> items;
  };

  void EnsurePropertyState(ni::NiGeometry* geometry);
  void DrawGeometry(ni::NiGeometryData* data, ni::NiSkinInstance* skin, const ni::NiTransform& world,
                    NiGeometryBufferData* renderData);
  // Four vertices per particle fill the 16-bit range exactly: particle 16383, the last of a full
  // batch, uses vertices 65532 to 65535. A larger kParticleBatch would overflow the indices.
  void DrawParticles(ni::NiGeometryData* data, const ni::NiTransform& world);
  void SetWorldTransform(const ni::NiTransform& world);
  bool UpdateVertices(NiGeometryBufferData* renderData, ni::NiGeometryData* data, ni::NiSkinInstance* skin);
  void FillIndices(NiGeometryBufferData* renderData);
  bool FillScreenPolygon(ni::NiScreenPolygon* polygon);
  void PrepareScreenTexture(ni::NiScreenTexture* screenTexture);
  void BuildScreenTextureGeometry(ni::NiScreenTexture* screenTexture, NiGeometryBufferData* renderData);

  std::vector<ni::NiGeometryGroup*> groups_;
  NiXBoxGeometryGroup* defaultGroup_ = nullptr;
  std::uint32_t frameCounter_ = 0;
  // Starts with null resources and zero counts, so a slot has no buffer until one is stored there.
  // ringIndex_ must stay within 0 to 9.
  std::array<std::pair<xd3d::XD3DResource*, std::uint32_t>, 10> ring_ = {};
  std::uint32_t ringIndex_ = 0;
  std::uint32_t ringMinimum_ = 1024;
  xd3d::XD3DResource* particleIndices_ = nullptr;
  std::uint32_t particleIndexBytes_ = 0;
  std::unique_ptr<NiGeometryBufferData> screenPolygonData_;
  std::unique_ptr<NiXBoxChip> screenPolygonChip_;  // points at the current ring buffer
  std::uint32_t blockIdCounter_ = 0;
  std::array<std::vector<PendingEntry>, 37> pending_;
  xd3d::XD3DDevice* device_;
  RenderTarget defaultTarget_;
  // Points into this same object. That holds because the unique_ptr members rule out copying and
  // the declared destructor suppresses the implicit move.
  RenderTarget* currentTarget_ = &defaultTarget_;
  // The keys are bare addresses and hold no reference. An entry must go before its texture is
  // freed, or a new texture at the same address would find the old target.
  std::map<ni::NiTexture*, RenderTarget*> renderedTargets_;
  std::uint32_t backgroundColor_ = 0;
  // The far end of the 0 to 1 depth range, so after a clear any nearer fragment passes a less-than
  // depth test.
  static constexpr float clearDepth_ = 1.0f;
  static constexpr std::uint32_t clearStencil_ = 0;
  ni::NiPoint3 cameraRight_, cameraUp_;
  ni::NiPoint3 modelRight_, modelUp_;
  float near_ = 0.0f;
  float depthRange_ = 0.0f;
  xd3d::XD3DMatrix screenWorld_;
  float projectionDepth_[2] = {};
  xd3d::XD3DViewport viewport_;
  bool inFrame_ = false;
  float worldScale_ = 1.0f;
  xd3d::XD3DMatrix world_, view_, projection_;
  // Members are destroyed in reverse order of declaration, so unless reset earlier, pipeline_ goes
  // first of these four, then the texture manager, the light manager and the render state.
  std::unique_ptr<NiXBoxRenderState> renderState_;
  std::unique_ptr<NiXBoxLightManager> lightManager_;
  std::unique_ptr<NiXBoxTextureManager> textureManager_;
  std::unique_ptr<NiXBoxTexturePipeline> pipeline_;
  std::shared_ptr<NiXBoxTexturePipeline> screenPipeline_;  // the screen textures' last
  ni::NiPointer<ni::NiPropertyState> screenTextureState_;
  // Has no default constructor, so the renderer's constructor must initialise it with a renderer
  // pointer.
  Accumulator accumulator_;
  // Has no initialiser here, unlike most members, so the constructor must set it before GetSorter
  // is called. It may point at accumulator_ or at a sorter from outside.
  ni::NiAccumulator* sorter_;
};

}  // namespace zov::render::nixbox

#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "render/xd3d/XD3DResource.h"
#include "render/xd3d/XD3DTypes.h"

namespace zov::render::xd3d {

// The complete device state that a back end reads when it draws.
struct XD3DState {
  std::uint32_t renderStates[kRenderStateCount] = {};  // floats as their bits
  std::uint32_t stageStates[kStageCount][kStageStateCount] = {};
  const std::uint8_t* indexData = nullptr;  // bytes of the current index buffer
  XD3DMatrix transforms[kTransformCount];
  XD3DViewport viewport;
  XD3DResource* textures[kStageCount] = {};
  XD3DResource* streamSource = nullptr;
  std::uint32_t streamStride = 0;
  XD3DResource* indices = nullptr;
  std::uint32_t baseVertexIndex = 0;
  std::uint32_t vertexShader = 0;  // FVF code
  std::uint32_t pixelShader = 0;   // 0: the texture stages drive the pixel pipeline
  XD3DResource* colorTarget = nullptr;
  XD3DResource* depthTarget = nullptr;
  XD3DMaterial material;
  std::map<std::uint32_t, XD3DLight> lights;  // every light ever set
  std::vector<std::uint32_t> enabledLights;   // most recently enabled first
  float screenSpaceOffsetX = 0.0f;
  float screenSpaceOffsetY = 0.0f;
};

// Address of the executable's defaults for render states 57 to 165 (one u32 each) and for
// the 32 texture-stage states (one byte each).
inline constexpr std::uint32_t kDeviceRenderStateTable = 0x2427E8;
inline constexpr std::uint32_t kDeviceStageStateTable = 0x2427C8;
// The Xbox's largest texture side.
inline constexpr std::uint32_t kMaxTextureSide = 4096;

// The emulated Xbox Direct3D 8 device. It keeps the device state and the resources on the
// CPU side and draws nothing; a back end derives from it and draws from GetState().
class XD3DDevice {
 public:
  XD3DDevice();
  XD3DDevice(const XD3DDevice&) = delete;
  XD3DDevice& operator=(const XD3DDevice&) = delete;
  virtual ~XD3DDevice();

  virtual void ResetState();
  virtual XD3DResource* CreateVertexBuffer(std::uint32_t size);
  virtual XD3DResource* CreateIndexBuffer(std::uint32_t size);
  // Bit 0 of usage: render target. Null when a side exceeds kMaxTextureSide.
  virtual XD3DResource* CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                      std::uint8_t usage, std::uint32_t format);
  // The texels of the surface's level inside its parent; null unless the whole level lies
  // inside the parent's bytes.
  virtual std::uint8_t* LockSurface(XD3DResource* surface);
  virtual XD3DResource* CreateSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format);
  // A new surface that holds a reference on the texture until it is freed.
  virtual XD3DResource* GetSurfaceLevel(XD3DResource* texture, std::uint32_t level);
  virtual std::uint8_t* LockBuffer(XD3DResource* resource);
  virtual void Unlock(XD3DResource* resource);
  virtual void AddRef(XD3DResource* resource);
  // Frees the resource when its count reaches zero.
  virtual void Release(XD3DResource* resource);
  virtual void SetRenderTarget(XD3DResource* color, XD3DResource* depth);
  virtual void SetViewport(const XD3DViewport& viewport);
  virtual void Clear(std::uint32_t rectCount, const XD3DRect* rects, std::uint32_t flags, std::uint32_t color,
                     float z, std::uint32_t stencil);
  virtual void Present();
  virtual void SetScreenSpaceOffset(float x, float y);
  virtual void SetTransform(std::uint32_t index, const XD3DMatrix& matrix);
  virtual void SetMaterial(const XD3DMaterial& material);
  virtual void SetLight(std::uint32_t index, const XD3DLight& light);
  virtual void LightEnable(std::uint32_t index, bool enable);
  virtual void SetTexture(std::uint32_t stage, XD3DResource* texture);
  virtual void SetStreamSource(std::uint32_t stream, XD3DResource* vertexBuffer, std::uint32_t stride);
  virtual void SetIndices(XD3DResource* indexBuffer, std::uint32_t baseVertexIndex);
  virtual void SetVertexShader(std::uint32_t fvf);
  virtual void SetPixelShader(std::uint32_t handle);
  virtual void SetRenderStateSimple(std::uint32_t state, std::uint32_t value);
  // As SetRenderStateSimple, but the z bias (149) also sets the depth-offset states 77 to 81.
  virtual void SetRenderState(std::uint32_t state, std::uint32_t value);
  virtual void SetTexCoordIndex(std::uint32_t stage, std::uint32_t value);
  virtual void SetTextureStageState(std::uint32_t stage, std::uint32_t state, std::uint32_t value);
  virtual void DrawVertices(std::uint32_t primitiveType, std::uint32_t startVertex, std::uint32_t vertexCount);
  virtual void DrawIndexedVertices(std::uint32_t primitiveType, std::uint32_t indexCount,
                                   const std::uint16_t* indices);

  void SetBackBufferSize(std::uint32_t width, std::uint32_t height);

  // Stores straight into the state arrays, as the render-state cache does; nothing else
  // happens (no z-bias expansion). Out-of-range numbers are ignored.
  void StoreRenderState(std::uint32_t state, std::uint32_t value);
  void StoreTextureStageState(std::uint32_t stage, std::uint32_t state, std::uint32_t value);

  const XD3DState& GetState() const { return state_; }
  XD3DResource* GetDefaultColorSurface() const { return defaultColor_; }
  XD3DResource* GetDefaultDepthSurface() const { return defaultDepth_; }
  // Live resources, the two default surfaces included.
  std::size_t GetResourceCount() const { return resources_.size(); }

 protected:
  // Called just before a resource is freed, after the device state has let go of it: a
  // back end drops whatever it keeps for the resource here.
  virtual void OnResourceFreed(XD3DResource* resource);

  XD3DState state_;

 private:
  XD3DResource* NewResource(XD3DResourceKind kind);
  void Free(XD3DResource* resource);

  std::vector<XD3DResource*> resources_;
  std::uint64_t nextSerial_ = 1;
  XD3DResource* defaultColor_ = nullptr;
  XD3DResource* defaultDepth_ = nullptr;
};

}  // namespace zov::render::xd3d

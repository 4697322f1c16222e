/*
 * Declares a device that can stand in for XD3DDevice in tests and remembers what was asked of it.
 * The overrides feed one text log through Record, with Id turning resources into numbers, while
 * OnResourceFreed fills a second list. Tests run the code under test against it and then read the
 * two public lists or search the log with CallsStartingWith.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/xd3d/XD3DDevice.h"

namespace zov::render::test {

// An XD3DDevice that writes every virtual call into a log ("SetRenderState 149 4",
// numbers in decimal, resources as "r<serial>" or "null") and then does what the device
// does, so tests see both the calls and the resulting state.
class RecordingDevice : public xd3d::XD3DDevice {
 public:
  using Resource = xd3d::XD3DResource;

  // The overrides keep the base signatures and results, so code that holds a plain XD3DDevice
  // pointer behaves as it would without the log. A virtual call added to the base needs an
  // override here to appear in the log.
  void ResetState() override;
  Resource* CreateVertexBuffer(std::uint32_t size) override;
  Resource* CreateIndexBuffer(std::uint32_t size) override;
  Resource* CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint8_t usage,
                          std::uint32_t format) override;
  std::uint8_t* LockSurface(Resource* surface) override;
  Resource* CreateSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format) override;
  Resource* GetSurfaceLevel(Resource* texture, std::uint32_t level) override;
  std::uint8_t* LockBuffer(Resource* resource) override;
  void Unlock(Resource* resource) override;
  void AddRef(Resource* resource) override;
  void Release(Resource* resource) override;
  void SetRenderTarget(Resource* color, Resource* depth) override;
  void SetViewport(const xd3d::XD3DViewport& viewport) override;
  void Clear(std::uint32_t rectCount, const xd3d::XD3DRect* rects, std::uint32_t flags, std::uint32_t color,
             float z, std::uint32_t stencil) override;
  void Present() override;
  void SetScreenSpaceOffset(float x, float y) override;
  void SetTransform(std::uint32_t index, const xd3d::XD3DMatrix& matrix) override;
  void SetMaterial(const xd3d::XD3DMaterial& material) override;
  void SetLight(std::uint32_t index, const xd3d::XD3DLight& light) override;
  void LightEnable(std::uint32_t index, bool enable) override;
  void SetTexture(std::uint32_t stage, Resource* texture) override;
  void SetStreamSource(std::uint32_t stream, Resource* vertexBuffer, std::uint32_t stride) override;
  void SetIndices(Resource* indexBuffer, std::uint32_t baseVertexIndex) override;
  void SetVertexShader(std::uint32_t fvf) override;
  void SetPixelShader(std::uint32_t handle) override;
  void SetRenderStateSimple(std::uint32_t state, std::uint32_t value) override;
  void SetRenderState(std::uint32_t state, std::uint32_t value) override;
  void SetTexCoordIndex(std::uint32_t stage, std::uint32_t value) override;
  void SetTextureStageState(std::uint32_t stage, std::uint32_t state, std::uint32_t value) override;
  void DrawVertices(std::uint32_t primitiveType, std::uint32_t startVertex, std::uint32_t vertexCount) override;
  void DrawIndexedVertices(std::uint32_t primitiveType, std::uint32_t indexCount,
                           const std::uint16_t* indices) override;

  // Calls whose text starts with `prefix`, in order.
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const;

  // Grows in call order for as long as the device lives, and no method here empties it. A test
  // interested in one stretch of calls clears it first or remembers its size.
  std::vector<std::string> calls;
  std::vector<std::uint64_t> freedSerials;  // resources freed, in order

 protected:
  // Called by the base device when a resource is freed, which makes it a notification and not a
  // call to log.
  void OnResourceFreed(Resource* resource) override;

 private:
  // Takes whole numbers only; the braces at the call sites refuse a float, which would have to be
  // narrowed.
  void Record(const std::string& name, std::initializer_list<std::uint64_t> args);
  // Null becomes 0, so unbinding a resource can be logged without a special case. Serials, unlike
  // addresses, can be compared with freedSerials after the resource is gone.
  static std::uint64_t Id(const Resource* resource) { return resource ? resource->serial : 0; }
};

}  // namespace zov::render::test

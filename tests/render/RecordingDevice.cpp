/*
 * Each device call is written to the log first and then passed on unchanged to XD3DDevice, whose
 * result is returned. Logging first means a resource's serial is read while the resource still
 * exists, and that any logged call made from inside the base method comes after its caller in the
 * log. Arguments that are not whole numbers, such as floats, matrices and index data, are left out
 * and have to be checked in the device's state. Freed resources go to a separate list.
 */
#include "tests/render/RecordingDevice.h"

namespace zov::render::test {

using xd3d::XD3DDevice;

// Joins the name and the arguments with single spaces. Stage 1 with a null texture gives
// "SetTexture 1 0", and an empty list leaves the bare name, as in "Present".
void RecordingDevice::Record(const std::string& name, std::initializer_list<std::uint64_t> args) {
  std::string text = name;
  for (std::uint64_t arg : args) text += " " + std::to_string(arg);
  calls.push_back(std::move(text));
}

// Returns copies, so the result stays valid while further calls are logged. An empty prefix
// matches everything.
std::vector<std::string> RecordingDevice::CallsStartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& call : calls) {
    // This compares text and not whole names: "SetRenderState" also finds SetRenderStateSimple,
    // and "SetTexture" also finds SetTextureStageState. A space at the end of the prefix limits it
    // to the one call.
    if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
  }
  return found;
}

// Keeps the number and not the pointer, which would be of no use once the resource is gone.
// Nothing is added to calls here.
void RecordingDevice::OnResourceFreed(Resource* resource) { freedSerials.push_back(resource->serial); }

// Only the device's state is reset; both logs keep what they hold.
void RecordingDevice::ResetState() {
  Record("ResetState", {});
  XD3DDevice::ResetState();
}
// The log line is written before the buffer exists, so it has the size but no serial. A test that
// needs the serial takes it from the returned resource.
xd3d::XD3DResource* RecordingDevice::CreateVertexBuffer(std::uint32_t size) {
  Record("CreateVertexBuffer", {size});
  return XD3DDevice::CreateVertexBuffer(size);
}
xd3d::XD3DResource* RecordingDevice::CreateIndexBuffer(std::uint32_t size) {
  Record("CreateIndexBuffer", {size});
  return XD3DDevice::CreateIndexBuffer(size);
}
// The usage byte is widened like the other arguments and so appears as a number, not as a
// character.
xd3d::XD3DResource* RecordingDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                                   std::uint8_t usage, std::uint32_t format) {
  Record("CreateTexture", {width, height, levels, usage, format});
  return XD3DDevice::CreateTexture(width, height, levels, usage, format);
}
// Only the lock itself is logged. What the caller then writes through the returned pointer leaves
// no trace in the log.
std::uint8_t* RecordingDevice::LockSurface(Resource* surface) {
  Record("LockSurface", {Id(surface)});
  return XD3DDevice::LockSurface(surface);
}
xd3d::XD3DResource* RecordingDevice::CreateSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format) {
  Record("CreateSurface", {width, height, format});
  return XD3DDevice::CreateSurface(width, height, format);
}
xd3d::XD3DResource* RecordingDevice::GetSurfaceLevel(Resource* texture, std::uint32_t level) {
  Record("GetSurfaceLevel", {Id(texture), level});
  return XD3DDevice::GetSurfaceLevel(texture, level);
}
std::uint8_t* RecordingDevice::LockBuffer(Resource* resource) {
  Record("LockBuffer", {Id(resource)});
  return XD3DDevice::LockBuffer(resource);
}
void RecordingDevice::Unlock(Resource* resource) {
  Record("Unlock", {Id(resource)});
  XD3DDevice::Unlock(resource);
}
void RecordingDevice::AddRef(Resource* resource) {
  Record("AddRef", {Id(resource)});
  XD3DDevice::AddRef(resource);
}
// The serial has to be read before the base call, which may free the resource. The log line
// therefore also comes before any entry this release adds to freedSerials.
void RecordingDevice::Release(Resource* resource) {
  Record("Release", {Id(resource)});
  XD3DDevice::Release(resource);
}
// Either surface may be null and is then logged as 0, so a colour target with serial 5 and no
// depth gives "SetRenderTarget 5 0".
void RecordingDevice::SetRenderTarget(Resource* color, Resource* depth) {
  Record("SetRenderTarget", {Id(color), Id(depth)});
  XD3DDevice::SetRenderTarget(color, depth);
}
void RecordingDevice::SetViewport(const xd3d::XD3DViewport& viewport) {
  Record("SetViewport", {viewport.x, viewport.y, viewport.width, viewport.height});
  XD3DDevice::SetViewport(viewport);
}
// The depth value and the rectangles themselves are not in the log, only how many rectangles there
// were. Two clears that differ just in z give the same line.
void RecordingDevice::Clear(std::uint32_t rectCount, const xd3d::XD3DRect* rects, std::uint32_t flags,
                            std::uint32_t color, float z, std::uint32_t stencil) {
  Record("Clear", {rectCount, flags, color, stencil});
  XD3DDevice::Clear(rectCount, rects, flags, color, z, stencil);
}
void RecordingDevice::Present() {
  Record("Present", {});
  XD3DDevice::Present();
}
// The offsets are floats, which the list of whole numbers cannot take, so the line shows only that
// the call was made.
void RecordingDevice::SetScreenSpaceOffset(float x, float y) {
  Record("SetScreenSpaceOffset", {});
  XD3DDevice::SetScreenSpaceOffset(x, y);
}
// The line tells which transform was set, not its values; SetMaterial and SetLight likewise leave
// out the contents.
void RecordingDevice::SetTransform(std::uint32_t index, const xd3d::XD3DMatrix& matrix) {
  Record("SetTransform", {index});
  XD3DDevice::SetTransform(index, matrix);
}
void RecordingDevice::SetMaterial(const xd3d::XD3DMaterial& material) {
  Record("SetMaterial", {});
  XD3DDevice::SetMaterial(material);
}
void RecordingDevice::SetLight(std::uint32_t index, const xd3d::XD3DLight& light) {
  Record("SetLight", {index});
  XD3DDevice::SetLight(index, light);
}
// The switch is logged as 1 or 0, so turning on light 2 gives "LightEnable 2 1".
void RecordingDevice::LightEnable(std::uint32_t index, bool enable) {
  Record("LightEnable", {index, enable ? 1u : 0u});
  XD3DDevice::LightEnable(index, enable);
}
void RecordingDevice::SetTexture(std::uint32_t stage, Resource* texture) {
  Record("SetTexture", {stage, Id(texture)});
  XD3DDevice::SetTexture(stage, texture);
}
void RecordingDevice::SetStreamSource(std::uint32_t stream, Resource* vertexBuffer, std::uint32_t stride) {
  Record("SetStreamSource", {stream, Id(vertexBuffer), stride});
  XD3DDevice::SetStreamSource(stream, vertexBuffer, stride);
}
void RecordingDevice::SetIndices(Resource* indexBuffer, std::uint32_t baseVertexIndex) {
  Record("SetIndices", {Id(indexBuffer), baseVertexIndex});
  XD3DDevice::SetIndices(indexBuffer, baseVertexIndex);
}
void RecordingDevice::SetVertexShader(std::uint32_t fvf) {
  Record("SetVertexShader", {fvf});
  XD3DDevice::SetVertexShader(fvf);
}
void RecordingDevice::SetPixelShader(std::uint32_t handle) {
  Record("SetPixelShader", {handle});
  XD3DDevice::SetPixelShader(handle);
}
// Has a name of its own in the log, apart from SetRenderState, so a test can tell which of the two
// ways a state was set.
void RecordingDevice::SetRenderStateSimple(std::uint32_t state, std::uint32_t value) {
  Record("SetRenderStateSimple", {state, value});
  XD3DDevice::SetRenderStateSimple(state, value);
}
void RecordingDevice::SetRenderState(std::uint32_t state, std::uint32_t value) {
  Record("SetRenderState", {state, value});
  XD3DDevice::SetRenderState(state, value);
}
void RecordingDevice::SetTexCoordIndex(std::uint32_t stage, std::uint32_t value) {
  Record("SetTexCoordIndex", {stage, value});
  XD3DDevice::SetTexCoordIndex(stage, value);
}
void RecordingDevice::SetTextureStageState(std::uint32_t stage, std::uint32_t state, std::uint32_t value) {
  Record("SetTextureStageState", {stage, state, value});
  XD3DDevice::SetTextureStageState(stage, state, value);
}
void RecordingDevice::DrawVertices(std::uint32_t primitiveType, std::uint32_t startVertex,
                                   std::uint32_t vertexCount) {
  Record("DrawVertices", {primitiveType, startVertex, vertexCount});
  XD3DDevice::DrawVertices(primitiveType, startVertex, vertexCount);
}
// The index count is logged but not the indices, so two draws of the same size over different
// triangles look alike here.
void RecordingDevice::DrawIndexedVertices(std::uint32_t primitiveType, std::uint32_t indexCount,
                                          const std::uint16_t* indices) {
  Record("DrawIndexedVertices", {primitiveType, indexCount});
  XD3DDevice::DrawIndexedVertices(primitiveType, indexCount, indices);
}

}  // namespace zov::render::test

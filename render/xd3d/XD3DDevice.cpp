/*
 * Holds the state of the emulated Xbox device in plain memory: setters record what is bound, and
 * drawing, clearing and presenting do nothing at this level. Resources are owned through one list
 * and counted by reference; a surface of a texture level keeps its texture alive. Binding a
 * resource takes no reference, so freeing one also clears the bindings that point at it.
 * ResetState loads the starting render and stage states from tables in the game executable, which
 * must be available before it is called.
 */
#include "render/xd3d/XD3DDevice.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "gamedata/XbeImage.h"
#include "render/xd3d/TextureFormats.h"

namespace zov::render::xd3d {

XD3DMatrix XD3DMatrix::Identity() {
  XD3DMatrix matrix;
  for (int i = 0; i < 4; ++i) matrix.m[i][i] = 1.0f;
  return matrix;
}

// The default targets carry only size and format, since CreateSurface gives them no bytes;
// LockSurface therefore returns null for them.
XD3DDevice::XD3DDevice() {
  defaultColor_ = CreateSurface(640, 480, kFormatDefaultColorSurface);
  defaultDepth_ = CreateSurface(640, 480, kFormatDefaultDepthSurface);
  state_.colorTarget = defaultColor_;
  state_.depthTarget = defaultDepth_;
}

// Deletes straight from the list, whatever the reference counts say. Going through Release would
// change the list during the loop and could free a parent that is still to be visited.
XD3DDevice::~XD3DDevice() {
  for (XD3DResource* resource : resources_) delete resource;
}

XD3DResource* XD3DDevice::NewResource(XD3DResourceKind kind) {
  auto* resource = new XD3DResource();
  resource->kind = kind;
  resource->serial = nextSerial_++;
  // The slot is the resource's index in the list, which lets Free remove it without a search. It
  // must be updated whenever an entry moves.
  resource->slot_ = resources_.size();
  resources_.push_back(resource);
  return resource;
}

// The last entry fills the gap: with five resources, freeing slot 1 moves the one from slot 4
// there. When the resource is itself the last, the assignments change nothing and pop_back removes
// it.
void XD3DDevice::Free(XD3DResource* resource) {
  XD3DResource* last = resources_.back();
  last->slot_ = resource->slot_;
  resources_[resource->slot_] = last;
  resources_.pop_back();

  // Nothing in the state may point at freed memory: a later resource can get the address.
  for (XD3DResource*& texture : state_.textures) {
    if (texture == resource) texture = nullptr;
  }
  if (state_.streamSource == resource) state_.streamSource = nullptr;
  if (state_.indices == resource) {
    state_.indices = nullptr;
    state_.indexData = nullptr;
  }
  if (state_.colorTarget == resource) state_.colorTarget = nullptr;
  if (state_.depthTarget == resource) state_.depthTarget = nullptr;
  if (defaultColor_ == resource) defaultColor_ = nullptr;
  if (defaultDepth_ == resource) defaultDepth_ = nullptr;
  // Called while the resource is still intact, so the hook can read its fields.
  OnResourceFreed(resource);

  // The parent has to be read before the delete. Releasing it comes last because that may free the
  // texture too, through a nested call of this method; a null parent is ignored.
  XD3DResource* parent = resource->parent;
  delete resource;
  Release(parent);
}

void XD3DDevice::OnResourceFreed(XD3DResource*) {}

// Resets transforms, render states, stage states, texture bindings and the screen-space offset.
// Lights, material, viewport, streams and render targets keep their values.
void XD3DDevice::ResetState() {
  const platform::XbeImage& xbe = platform::GetXbeImage();
  const XD3DMatrix identity = XD3DMatrix::Identity();
  for (std::uint32_t i = 0; i < kTransformCount; ++i) SetTransform(i, identity);

  for (std::uint32_t s = 57; s < kRenderStateCount; ++s) {
    // The table entries of these three states are not applied, but they still take up their
    // places, as the address is computed from the state number.
    if (s == 126 || s == 127 || s == 154) continue;
    const std::uint32_t value = xbe.U32At(kDeviceRenderStateTable + 4 * (s - 57));
    if (s < 92) {
      SetRenderStateSimple(s, value);
    } else if (s < 136) {
      StoreRenderState(s, value);
    } else {
      SetRenderState(s, value);
    }
  }
  // Must follow the loop, which may have stored the table's own value: depth testing starts
  // enabled only if a depth target is bound.
  SetRenderState(kRsZEnable, state_.depthTarget ? 1 : 0);

  for (std::uint32_t stage = 0; stage < kStageCount; ++stage) {
    for (std::uint32_t j = 0; j < kStageStateCount; ++j) {
      state_.stageStates[stage][j] = xbe.ByteAt(kDeviceStageStateTable + j);
    }
    // The same table bytes serve every stage, so the coordinate set is put in afterwards: stage 2
    // reads set 2.
    state_.stageStates[stage][kTssTexCoordIndex] = stage;
    SetTexture(stage, nullptr);
  }
  state_.stageStates[0][kTssColorOp] = 4;  // modulate
  state_.stageStates[0][kTssAlphaOp] = 2;  // select argument 1
  SetScreenSpaceOffset(0.0f, 0.0f);
}

XD3DResource* XD3DDevice::CreateVertexBuffer(std::uint32_t size) {
  XD3DResource* resource = NewResource(XD3DResourceKind::kVertexBuffer);
  resource->bytes.assign(size, 0);
  return resource;
}

XD3DResource* XD3DDevice::CreateIndexBuffer(std::uint32_t size) {
  XD3DResource* resource = NewResource(XD3DResourceKind::kIndexBuffer);
  resource->bytes.assign(size, 0);
  return resource;
}

XD3DResource* XD3DDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                        std::uint8_t usage, std::uint32_t format) {
  if (width > kMaxTextureSide || height > kMaxTextureSide) return nullptr;
  XD3DResource* texture = NewResource(XD3DResourceKind::kTexture);
  texture->width = width;
  texture->height = height;
  texture->format = format;
  texture->levels = levels;
  texture->renderTarget = usage & 1;
  // The offset of the level after the last one is the total size of the chain. A level count of 0
  // is stored as given but gets the bytes of one level.
  texture->bytes.assign(LevelOffset(format, width, height, std::max<std::uint32_t>(levels, 1)), 0);
  return texture;
}

std::uint8_t* XD3DDevice::LockSurface(XD3DResource* surface) {
  if (!surface || !surface->parent) return nullptr;
  XD3DResource* parent = surface->parent;
  // Counted on every lock of a texture level, as the caller may write through the pointer without
  // further notice; the count rises even if the range check below fails.
  ++parent->changeCounter;
  const std::uint64_t offset = LevelOffset(parent->format, parent->width, parent->height, surface->level);
  const std::uint64_t size = SurfaceSize(parent->format, surface->width, surface->height);
  // GetSurfaceLevel accepts any level number, so a level beyond the texture's storage is caught
  // here.
  if (offset + size > parent->bytes.size()) return nullptr;
  return parent->bytes.data() + offset;
}

XD3DResource* XD3DDevice::CreateSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format) {
  XD3DResource* surface = NewResource(XD3DResourceKind::kSurface);
  surface->width = width;
  surface->height = height;
  surface->format = format;
  surface->levels = 1;
  return surface;
}

// Each call makes a new surface, which holds a reference to the texture until Free gives it back.
XD3DResource* XD3DDevice::GetSurfaceLevel(XD3DResource* texture, std::uint32_t level) {
  if (!texture) return nullptr;
  XD3DResource* surface = NewResource(XD3DResourceKind::kSurface);
  surface->parent = texture;
  surface->level = level;
  // A shift by 32 or more is undefined in C++, so such levels are 1 x 1 directly. Level 3 of a 64
  // x 16 texture is 8 x 2.
  surface->width = level < 32 ? std::max<std::uint32_t>(1, texture->width >> level) : 1;
  surface->height = level < 32 ? std::max<std::uint32_t>(1, texture->height >> level) : 1;
  surface->format = texture->format;
  surface->levels = 1;
  ++texture->refCount;
  return surface;
}

std::uint8_t* XD3DDevice::LockBuffer(XD3DResource* resource) {
  return resource ? resource->bytes.data() : nullptr;
}

// Locks hand out the storage itself, so there is nothing to copy back.
void XD3DDevice::Unlock(XD3DResource*) {}

void XD3DDevice::AddRef(XD3DResource* resource) {
  if (resource) ++resource->refCount;
}

void XD3DDevice::Release(XD3DResource* resource) {
  // A count of 0 is left alone; decrementing it would wrap around.
  if (!resource || resource->refCount == 0) return;
  if (--resource->refCount == 0) Free(resource);
}

void XD3DDevice::SetRenderTarget(XD3DResource* color, XD3DResource* depth) {
  state_.colorTarget = color;
  state_.depthTarget = depth;
  // A texture drawn to through one of its surfaces is marked as a render target, and unbinding the
  // surface does not clear the mark.
  for (XD3DResource* surface : {color, depth}) {
    if (surface && surface->parent) surface->parent->renderTarget = 1;
  }
}

void XD3DDevice::SetViewport(const XD3DViewport& viewport) { state_.viewport = viewport; }

void XD3DDevice::Clear(std::uint32_t, const XD3DRect*, std::uint32_t, std::uint32_t, float, std::uint32_t) {}

void XD3DDevice::Present() {}

void XD3DDevice::SetScreenSpaceOffset(float x, float y) {
  state_.screenSpaceOffsetX = x;
  state_.screenSpaceOffsetY = y;
}

void XD3DDevice::SetTransform(std::uint32_t index, const XD3DMatrix& matrix) {
  if (index < kTransformCount) state_.transforms[index] = matrix;
}

void XD3DDevice::SetMaterial(const XD3DMaterial& material) { state_.material = material; }

void XD3DDevice::SetLight(std::uint32_t index, const XD3DLight& light) { state_.lights[index] = light; }

// Enabling or disabling a light that was never set first creates a white directional one shining
// along +z.
void XD3DDevice::LightEnable(std::uint32_t index, bool enable) {
  if (!state_.lights.contains(index)) {
    XD3DLight light;
    light.type = kLightDirectional;
    light.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.direction = {0.0f, 0.0f, 1.0f};
    state_.lights.emplace(index, light);
  }
  // Erasing first keeps an index from appearing twice, and the newest goes to the front: enabling
  // 0, 1, 0 leaves the order 0, 1.
  std::erase(state_.enabledLights, index);
  if (enable) state_.enabledLights.insert(state_.enabledLights.begin(), index);
}

void XD3DDevice::SetTexture(std::uint32_t stage, XD3DResource* texture) {
  if (stage < kStageCount) state_.textures[stage] = texture;
}

void XD3DDevice::SetStreamSource(std::uint32_t stream, XD3DResource* vertexBuffer, std::uint32_t stride) {
  // The state has room for one stream; calls for others are dropped.
  if (stream != 0) return;
  state_.streamSource = vertexBuffer;
  state_.streamStride = stride;
}

void XD3DDevice::SetIndices(XD3DResource* indexBuffer, std::uint32_t baseVertexIndex) {
  state_.indices = indexBuffer;
  state_.baseVertexIndex = baseVertexIndex;
  // Points into the buffer's own bytes, so it stays valid only while they are not resized; Free
  // clears it together with the buffer.
  state_.indexData = indexBuffer ? indexBuffer->bytes.data() : nullptr;
}

void XD3DDevice::SetVertexShader(std::uint32_t fvf) { state_.vertexShader = fvf; }

void XD3DDevice::SetPixelShader(std::uint32_t handle) { state_.pixelShader = handle; }

void XD3DDevice::SetRenderStateSimple(std::uint32_t state, std::uint32_t value) { StoreRenderState(state, value); }

void XD3DDevice::SetRenderState(std::uint32_t state, std::uint32_t value) {
  if (state == kRsZBias) {
    // The Xbox takes the z bias as a negative constant depth offset, a quarter of it as
    // the slope-scaled one.
    const float offset = -static_cast<float>(value);
    // These states hold the bit patterns of floats. A bias of 2 stores -0.5 here and -2.0 below
    // and sets the enable states to 1; a bias of 0 stores negative zero and sets them to 0.
    state_.renderStates[kRsSlopeScaleDepthBias] = std::bit_cast<std::uint32_t>(offset * 0.25f);
    state_.renderStates[kRsDepthBias] = std::bit_cast<std::uint32_t>(offset);
    for (std::uint32_t s = kRsDepthOffsetEnableFirst; s <= kRsDepthOffsetEnableLast; ++s) {
      state_.renderStates[s] = value != 0 ? 1 : 0;
    }
  }
  StoreRenderState(state, value);
}

void XD3DDevice::SetTexCoordIndex(std::uint32_t stage, std::uint32_t value) {
  if (stage < kStageCount) state_.stageStates[stage][kTssTexCoordIndex] = value;
}

void XD3DDevice::SetTextureStageState(std::uint32_t stage, std::uint32_t state, std::uint32_t value) {
  StoreTextureStageState(stage, state, value);
}

void XD3DDevice::DrawVertices(std::uint32_t, std::uint32_t, std::uint32_t) {}

void XD3DDevice::DrawIndexedVertices(std::uint32_t, std::uint32_t, const std::uint16_t*) {}

// Changes only the recorded size, there being no pixel storage to resize. A default surface that
// was freed is null and is skipped.
void XD3DDevice::SetBackBufferSize(std::uint32_t width, std::uint32_t height) {
  for (XD3DResource* surface : {defaultColor_, defaultDepth_}) {
    if (!surface) continue;
    surface->width = width;
    surface->height = height;
  }
}

// A state number outside the table is ignored, which keeps the array from being overrun.
void XD3DDevice::StoreRenderState(std::uint32_t state, std::uint32_t value) {
  if (state < kRenderStateCount) state_.renderStates[state] = value;
}

void XD3DDevice::StoreTextureStageState(std::uint32_t stage, std::uint32_t state, std::uint32_t value) {
  if (stage < kStageCount && state < kStageStateCount) state_.stageStates[stage][state] = value;
}

}  // namespace zov::render::xd3d

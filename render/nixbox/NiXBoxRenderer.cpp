#include "render/nixbox/NiXBoxRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "base/Prefetch.h"
#include "base/QSort.h"
#include "base/ReportNotPorted.h"
#include "render/nixbox/ColorBits.h"
#include "render/nixbox/NiGeometryBufferData.h"
#include "render/nixbox/NiXBoxGeometryGroup.h"
#include "render/nixbox/NiXBoxLightManager.h"
#include "render/nixbox/NiXBoxRenderState.h"
#include "render/nixbox/NiXBoxStaticGroup.h"
#include "render/nixbox/NiXBoxTextureManager.h"
#include "render/nixbox/NiXBoxUnsharedGroup.h"
#include "render/nixbox/NiXBoxTexturePipeline.h"
#include "render/xd3d/XD3DDevice.h"
#include "scene/NiCamera.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiOutline.h"
#include "scene/NiPropertyState.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRenderedTexture.h"
#include "scene/NiSkinInstance.h"
#include "scene/NiTexturingProperty.h"
#include "scene/NiTimeController.h"
#include "shell/LogicalScreen.h"

namespace zov::render::nixbox {

namespace {

constexpr std::uint32_t kFogEnable = 92;
constexpr std::uint32_t kFogDirty = 0x2000;

// Vertices or indices of n primitives: n x multiplier + addend, by primitive type.
constexpr std::uint32_t kMultiplier[11] = {0, 1, 2, 1, 1, 3, 1, 1, 4, 2, 0};
constexpr std::uint32_t kAddend[11] = {0, 0, 0, 1, 1, 0, 2, 2, 0, 2, 0};

std::uint32_t VertexCountFor(std::uint32_t type, std::uint32_t primitives) {
  if (type >= 11) type = 0;
  return primitives * kMultiplier[type] + kAddend[type];
}

bool IsSwizzled(std::uint32_t format) {
  static constexpr std::uint32_t kSwizzled[] = {0,  1,  2,  3,  4,  5,  6,  7,  25, 26, 40,
                                                41, 42, 43, 44, 45, 50, 56, 57, 58, 59, 60};
  return std::find(std::begin(kSwizzled), std::end(kSwizzled), format) != std::end(kSwizzled);
}

std::uint32_t Truncate(float v) { return v > 0.0f ? static_cast<std::uint32_t>(v) : 0u; }

double Dot(const ni::NiPoint3& a, const ni::NiPoint3& b) {
  return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}

struct IndexArray {
  const std::uint16_t* indices = nullptr;
  std::size_t size = 0;
};

IndexArray GetIndexArray(const NiGeometryBufferData& renderData, const ni::NiGeometryData* data) {
  if (!renderData.hasIndices || !data) return {};
  const std::string_view name = data->GetClassName();
  const std::vector<std::uint16_t>* list = nullptr;
  if (name == "NiTriShapeData") list = &static_cast<const ni::NiTriShapeData*>(data)->triangleList;
  if (name == "NiTriStripsData") list = &static_cast<const ni::NiTriStripsData*>(data)->stripIndices;
  if (!list || list->empty()) return {};
  return {list->data(), list->size()};
}

const std::vector<std::uint16_t>* GetStripLengths(const NiGeometryBufferData& renderData,
                                                  const ni::NiGeometryData* data) {
  if (!renderData.hasStrips || !data || data->GetClassName() != "NiTriStripsData") return nullptr;
  const auto& lengths = static_cast<const ni::NiTriStripsData*>(data)->stripLengths;
  return lengths.empty() ? nullptr : &lengths;
}

// Copies the indices the draw reads; a list shorter than the count (damaged data) is
// followed by zeros rather than read past its end.
xd3d::XD3DResource* CopyIndexArray(xd3d::XD3DDevice* device, const IndexArray& source, std::uint32_t count,
                                   xd3d::XD3DResource* buffer, std::uint32_t& capacity) {
  if (!source.indices) return nullptr;
  if (source.size >= count) return NiXBoxGeometryGroup::CopyIndices(device, source.indices, count, buffer, capacity);
  std::vector<std::uint16_t> padded(source.indices, source.indices + source.size);
  padded.resize(count, 0);
  return NiXBoxGeometryGroup::CopyIndices(device, padded.data(), count, buffer, capacity);
}

}  // namespace

// The sorter.

bool NiXBoxRenderer::Accumulator::StartAccumulating(ni::NiCamera* camera) {
  if (camera_) return false;
  camera_ = camera;
  return true;
}

bool NiXBoxRenderer::Accumulator::RegisterObject(ni::NiGeometry* geometry) {
  if (!camera_) return false;
  const ni::NiPropertyState* state = renderer_->currentPropertyState;
  if (!state) return false;
  const ni::NiProperty* alpha = state->properties[ni::NiPropertyState::kAlphaSlot].Get();
  if (!alpha || !(alpha->flags & 1)) return false;
  if (observeNoSortHint_ && (alpha->flags & 0x2000)) {
    unsorted_.push_back(geometry);
  } else {
    sorted_.push_back(geometry);
  }
  return true;
}

void NiXBoxRenderer::Accumulator::FinishAccumulating() {
  if (!camera_) return;
  // Geometry drawn a few draws later starts loading now, as in the scene walk.
  constexpr std::size_t kAhead = ni::NiRenderer::kPrefetchDistance;
  for (std::size_t i = 0; i < unsorted_.size(); ++i) {
    for (std::size_t d = kAhead; d >= 1; --d) {
      if (i + d < unsorted_.size()) renderer_->PrefetchGeometry(unsorted_[i + d], static_cast<int>(d));
    }
    renderer_->RenderImmediate(unsorted_[i]);
  }
  unsorted_.clear();
  struct Record {
    std::uint32_t index;
    float key;
  };
  static_assert(sizeof(Record) == 8);
  std::vector<Record> records(sorted_.size());
  const ni::NiPoint3& l = camera_->world.translation;
  const ni::NiPoint3& d = camera_->worldDirection;
  for (std::size_t i = 0; i < sorted_.size(); ++i) {
    const ni::NiBoundingSphere& bound = sorted_[i]->worldBound;
    const double r = bound.radius;
    double key = (static_cast<double>(bound.center.x) - l.x) * d.x +
                 (static_cast<double>(bound.center.y) - l.y) * d.y +
                 (static_cast<double>(bound.center.z) - l.z) * d.z + r;
    if (!(key > 0.0) && !std::isnan(key)) key = r;
    if (r > 100.0) key += 10000.0;
    records[i] = {static_cast<std::uint32_t>(i), static_cast<float>(key)};
  }
  if (records.size() >= 2) QSort(records.data(), records.size(), sizeof(Record), CompareFloatKeys);
  for (std::size_t i = records.size(); i-- > 0;) {
    for (std::size_t d = kAhead; d >= 1; --d) {
      if (i >= d) renderer_->PrefetchGeometry(sorted_[records[i - d].index], static_cast<int>(d));
    }
    renderer_->RenderImmediate(sorted_[records[i].index]);
  }
  sorted_.clear();
  camera_ = nullptr;
}

// Construction.

NiXBoxRenderer::NiXBoxRenderer(xd3d::XD3DDevice* device)
    : device_(device), screenWorld_(xd3d::XD3DMatrix::Identity()), accumulator_(this), sorter_(&accumulator_) {
  device_->ResetState();
  defaultTarget_.color = device_->GetDefaultColorSurface();
  defaultTarget_.depth = device_->GetDefaultDepthSurface();
  if (defaultTarget_.color) {
    defaultTarget_.width = defaultTarget_.color->width;
    defaultTarget_.height = defaultTarget_.color->height;
  }
  viewport_ = {0, 0, defaultTarget_.width, defaultTarget_.height, 0.0f, 1.0f};
  textureManager_ = std::make_unique<NiXBoxTextureManager>(device_);
  textureManager_->MakeDefaultTexture();
  renderState_ = std::make_unique<NiXBoxRenderState>(device_);
  lightManager_ = std::make_unique<NiXBoxLightManager>(device_, renderState_.get());
  defaultGroup_ = static_cast<NiXBoxGeometryGroup*>(CreateGeometryGroup(1));
  pipeline_ = std::make_unique<NiXBoxTexturePipeline>(device_, renderState_.get(), textureManager_.get());
  screenPolygonData_ = std::make_unique<NiGeometryBufferData>();
  screenPolygonChip_ = std::make_unique<NiXBoxChip>();
  ni::NiOutline::SetLogicalScreenWidth(&game::app::LogicalScreenWidth);
  ReportNotPorted("NiXBoxRenderer factory 0x0014C200: the pixel shader 0x001477D0, the default camera data");
}

NiXBoxRenderer::~NiXBoxRenderer() {
  for (auto& list : pending_) list.clear();
  for (ni::NiGeometryGroup* group : groups_) delete group;
  groups_.clear();
  screenTextureState_ = nullptr;
  screenPipeline_.reset();
  pipeline_.reset();
  textureManager_.reset();
  lightManager_.reset();
  renderState_.reset();
  for (auto& [texture, target] : renderedTargets_) delete target;
  renderedTargets_.clear();
  screenPolygonData_.reset();
}

// Textures and targets.

bool NiXBoxRenderer::PrecacheTexture(ni::NiSourceTexture* texture) {
  return textureManager_ ? textureManager_->Precache(texture) : true;
}

void NiXBoxRenderer::PurgeTexture(ni::NiTexture* texture) {
  if (textureManager_) textureManager_->PurgeTexture(texture);
  const auto it = renderedTargets_.find(texture);
  if (it == renderedTargets_.end()) return;
  RenderTarget* target = it->second;
  renderedTargets_.erase(it);
  if (currentTarget_ == target) {
    // The device draws to the screen again, not to the surfaces released below.
    device_->SetScreenSpaceOffset(0.0f, 0.0f);
    device_->SetRenderTarget(defaultTarget_.color, defaultTarget_.depth);
    currentTarget_ = &defaultTarget_;
  }
  // The colour surface holds a reference to the texture: all three go together.
  device_->Release(target->color);
  device_->Release(target->depth);
  device_->Release(target->texture);
  delete target;
}

void NiXBoxRenderer::SetTextureDeviceData(ni::NiTexture* texture, xd3d::XD3DResource* deviceTexture) {
  if (textureManager_) textureManager_->SetTextureDeviceData(texture, deviceTexture);
}

bool NiXBoxRenderer::SetRenderTarget(ni::NiRenderedTexture* target) {
  if (inFrame_) return false;
  RenderTarget* record = &defaultTarget_;
  if (target) {
    const auto it = renderedTargets_.find(target);
    if (it == renderedTargets_.end()) return false;
    record = it->second;
  }
  device_->SetScreenSpaceOffset(0.0f, 0.0f);
  device_->SetRenderTarget(record->color, record->depth);
  currentTarget_ = record;
  return true;
}

bool NiXBoxRenderer::CreateRenderTarget(ni::NiRenderedTexture* target) {
  if (!target) return false;
  if (renderedTargets_.count(target)) return true;
  xd3d::XD3DResource* texture = device_->CreateTexture(target->width, target->height, 1, 1, 6);
  if (!texture) return false;
  auto* record = new RenderTarget;
  record->width = target->width;
  record->height = target->height;
  record->format = texture->format;
  record->texture = texture;
  record->depth = device_->CreateSurface(target->width, target->height, 46);
  record->color = device_->GetSurfaceLevel(texture, 0);
  textureManager_->AddRenderTarget(target, texture);
  renderedTargets_[target] = record;
  return true;
}

// The frame.

void NiXBoxRenderer::DisplayFrame() {
  if (currentTarget_->texture) return;
  device_->Present();
  ++frameCounter_;
}

void NiXBoxRenderer::ClearBuffer(const float* rect, std::uint32_t flags) {
  const std::uint32_t w = currentTarget_->width;
  const std::uint32_t h = currentTarget_->height;
  xd3d::XD3DRect area{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
  if (rect && !IsSwizzled(currentTarget_->format)) {
    // left, right, top, bottom in [0, 1], bottom-up.
    area.x1 = static_cast<std::int32_t>(rect[0] * static_cast<float>(w));
    area.y1 = static_cast<std::int32_t>((1.0f - rect[2]) * static_cast<float>(h));
    area.x2 = static_cast<std::int32_t>(rect[1] * static_cast<float>(w));
    area.y2 = static_cast<std::int32_t>((1.0f - rect[3]) * static_cast<float>(h));
  }
  std::uint32_t deviceFlags = 0;
  if (flags & kClearColor) deviceFlags |= 0xF0;
  if ((flags & kClearDepth) && currentTarget_->depth) deviceFlags |= 1;
  viewport_.width = w;
  viewport_.height = h;
  device_->SetViewport(viewport_);
  device_->Clear(1, &area, deviceFlags, backgroundColor_, clearDepth_, clearStencil_);
}

void NiXBoxRenderer::SetBackgroundColor(const ni::NiColor& color) {
  const auto r = static_cast<std::uint32_t>(ChannelTimes255(color.r));
  const auto g = static_cast<std::uint32_t>(ChannelTimes255(color.g));
  const auto b = static_cast<std::uint32_t>(ChannelTimes255(color.b));
  backgroundColor_ = 0xFF000000u | r << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

void NiXBoxRenderer::BeginFrame() {
  PackPending();
  renderState_->BeginFrame();
  lightManager_->BeginFrame();
  pipeline_->BeginFrame();
  inFrame_ = true;
}

void NiXBoxRenderer::SetCameraData(const ni::NiPoint3& location, const ni::NiPoint3& direction,
                                   const ni::NiPoint3& up, const ni::NiPoint3& right, const ni::NiFrustum& f,
                                   const ni::NiViewport& p) {
  xd3d::XD3DMatrix view;
  const ni::NiPoint3 axes[3] = {right, up, direction};
  for (int c = 0; c < 3; ++c) {
    view.m[0][c] = axes[c].x;
    view.m[1][c] = axes[c].y;
    view.m[2][c] = axes[c].z;
    view.m[3][c] = static_cast<float>(-Dot(location, axes[c]));
  }
  view.m[3][3] = 1.0f;
  view_ = view;
  device_->SetTransform(0, view_);
  cameraRight_ = right;
  cameraUp_ = up;
  pipeline_->SetCameraData(direction, up, right, location);
  near_ = f.nearDistance;
  depthRange_ = f.farDistance - f.nearDistance;

  xd3d::XD3DMatrix projection;
  projection.m[0][0] = 2.0f / (f.right - f.left);
  projection.m[1][1] = 2.0f / (f.top - f.bottom);
  projection.m[2][0] = -(f.right + f.left) / (f.right - f.left);
  projection.m[2][1] = -(f.top + f.bottom) / (f.top - f.bottom);
  projection.m[2][2] = f.farDistance / (f.farDistance - f.nearDistance);
  projection.m[2][3] = 1.0f;
  projection.m[3][2] = -f.farDistance * f.nearDistance / (f.farDistance - f.nearDistance);
  projectionDepth_[0] = projection.m[2][2];
  projectionDepth_[1] = projection.m[3][2];
  projection_ = projection;
  device_->SetTransform(1, projection_);

  const auto w = static_cast<float>(currentTarget_->width);
  const auto h = static_cast<float>(currentTarget_->height);
  xd3d::XD3DViewport viewport{Truncate(p.left * w), Truncate((1.0f - p.top) * h), Truncate((p.right - p.left) * w),
                              Truncate((p.top - p.bottom) * h), 0.0f, 1.0f};
  device_->SetViewport(viewport);
  renderState_->SetFogPlanes(f.nearDistance, f.farDistance);
}

bool NiXBoxRenderer::BeginSorting(ni::NiCamera* camera) {
  if (!sorter_) return false;
  if (sorter_->StartAccumulating(camera)) return true;
  sorter_ = nullptr;
  return false;
}

void NiXBoxRenderer::EndSorting(ni::NiCamera*) {
  if (sorter_) sorter_->FinishAccumulating();
}

// Drawing.

void NiXBoxRenderer::EnsurePropertyState(ni::NiGeometry* geometry) {
  if (geometry->propertyState) return;
  ReportNotPorted(
      "NiXBoxRenderer: ERROR: a geometry without render data (an UpdateProperties call site not ported)");
  geometry->propertyState = ni::NiNew<ni::NiPropertyState>();
}

void NiXBoxRenderer::RenderImmediate(ni::NiGeometry* geometry) {
  ni::NiAccumulator* saved = sorter_;
  sorter_ = nullptr;
  const std::string_view name = geometry->GetClassName();
  if (name == "NiTriShape" || name == "NiTriStrips") {
    RenderShape(geometry);
  } else if (name == "NiParticles") {
    RenderParticles(static_cast<ni::NiParticles*>(geometry));
  } else {
    ReportNotPorted(
        "NiXBoxRenderer::RenderImmediate: a geometry class other than NiTriShape / NiTriStrips / NiParticles");
  }
  sorter_ = saved;
}

void NiXBoxRenderer::RenderShape(ni::NiGeometry* geometry) {
  EnsurePropertyState(geometry);
  currentPropertyState = geometry->propertyState.Get();
  currentEffectState = geometry->effectState.Get();
  if (sorter_ && sorter_->RegisterObject(geometry)) return;
  for (ni::NiTimeController* c = geometry->controllers.Get(); c; c = c->next.Get()) c->ApplyDeferred();
  ni::NiGeometryData* data = geometry->data.Get();
  if (inFrame_ && data && data->vertexCount > 0) {
    if (!data->rendererData) NiXBoxGeometryGroup::CreateData(defaultGroup_, data);
    if (data->rendererData) {
      DrawGeometry(data, geometry->skinInstance.Get(), geometry->world,
                   static_cast<NiGeometryBufferData*>(data->rendererData.get()));
    }
  }
  std::size_t room = 0;
  ni::NiPoint3* target = ni::NiOutline::GetVertexTarget(room);
  if (!geometry->skinInstance && target) {
    geometry->ComputeWorldVertices(&target->x, room);
    ni::NiOutline::ClearVertexTarget();
  }
}

// Each distance reads only pointers the distance before asked to load, so no step waits
// on memory; the closer steps reach the bytes the device will convert and rebase.
void NiXBoxRenderer::PrefetchGeometry(ni::NiGeometry* geometry, int distance) {
  switch (distance) {
    case 5:
      Prefetch(&geometry->propertyState);
      Prefetch(&geometry->data);
      Prefetch(&geometry->skinInstance);
      Prefetch(&geometry->world);
      Prefetch(&geometry->controllers);
      break;
    case 4:
      if (const ni::NiPropertyState* state = geometry->propertyState.Get()) {
        Prefetch(&state->properties[0]);
        Prefetch(&state->properties[ni::NiPropertyState::kSlotCount - 1]);
      }
      if (const ni::NiDynamicEffectState* effects = geometry->effectState.Get()) Prefetch(effects);
      if (const ni::NiGeometryData* data = geometry->data.Get()) {
        Prefetch(&data->rendererData);
        Prefetch(&data->vertexCount);
        Prefetch(&data->changeFlags);
      }
      break;
    case 3:
      if (const ni::NiPropertyState* state = geometry->propertyState.Get()) {
        for (const ni::NiPointer<ni::NiProperty>& property : state->properties) Prefetch(property.Get());
      }
      if (const ni::NiGeometryData* data = geometry->data.Get()) {
        if (const auto* renderData = static_cast<const NiGeometryBufferData*>(data->rendererData.get())) {
          Prefetch(&renderData->chip);
          Prefetch(&renderData->primitiveCount);
        }
      }
      break;
    case 2:
    case 1: {
      const ni::NiGeometryData* data = geometry->data.Get();
      const auto* renderData = data ? static_cast<const NiGeometryBufferData*>(data->rendererData.get()) : nullptr;
      const ni::NiPropertyState* state = geometry->propertyState.Get();
      // The exact class only: cheaper than a cast that walks the hierarchy, and a miss costs
      // nothing but the hint.
      const ni::NiProperty* property = state ? state->properties[ni::NiPropertyState::kTexturingSlot].Get() : nullptr;
      const auto* texturing = property && typeid(*property) == typeid(ni::NiTexturingProperty)
                                  ? static_cast<const ni::NiTexturingProperty*>(property)
                                  : nullptr;
      if (distance == 2) {
        if (texturing && !texturing->maps.empty()) Prefetch(texturing->maps.data());
        if (renderData && renderData->chip) Prefetch(renderData->chip);
        if (renderData && renderData->indexBuffer) Prefetch(&renderData->indexBuffer->bytes);
        break;
      }
      if (texturing && !texturing->maps.empty()) Prefetch(texturing->maps[0].texture.Get());
      if (!renderData || !renderData->chip) break;
      if (const xd3d::XD3DResource* buffer = renderData->chip->buffer) {
        const std::size_t start = std::size_t{renderData->baseVertexIndex} * renderData->stride;
        const std::size_t bytes = std::size_t{renderData->vertexCount} * renderData->stride;
        if (start < buffer->bytes.size()) PrefetchBytes(buffer->bytes.data() + start, std::min(bytes, buffer->bytes.size() - start));
      }
      if (const xd3d::XD3DResource* indices = renderData->indexBuffer) {
        PrefetchBytes(indices->bytes.data(), std::min<std::size_t>(indices->bytes.size(), std::size_t{renderData->indexCount} * 2));
      }
      break;
    }
    default:
      break;
  }
}

void NiXBoxRenderer::SetWorldTransform(const ni::NiTransform& world) {
  const ni::NiMatrix3& m = world.rotation;
  const float s = world.scale;
  xd3d::XD3DMatrix matrix;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) matrix.m[r][c] = m.m[c][r] * s;
  }
  matrix.m[3][0] = world.translation.x;
  matrix.m[3][1] = world.translation.y;
  matrix.m[3][2] = world.translation.z;
  matrix.m[3][3] = 1.0f;
  world_ = matrix;
  device_->SetTransform(6, world_);
  renderState_->SetWorldScale(s);
  worldScale_ = s;
  const float right[3] = {cameraRight_.x, cameraRight_.y, cameraRight_.z};
  const float up[3] = {cameraUp_.x, cameraUp_.y, cameraUp_.z};
  float mr[3] = {}, mu[3] = {};
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      mr[c] += right[r] * m.m[r][c] * s;
      mu[c] += up[r] * m.m[r][c] * s;
    }
  }
  modelRight_ = {mr[0], mr[1], mr[2]};
  modelUp_ = {mu[0], mu[1], mu[2]};
}

void NiXBoxRenderer::DrawGeometry(ni::NiGeometryData* data, ni::NiSkinInstance* skin, const ni::NiTransform& world,
                                  NiGeometryBufferData* renderData) {
  std::uint32_t n = 0;
  if (renderData->chip) {
    n = (!(renderData->flags & NiGeometryBufferData::kStatic) && data) ? data->textureSetCount
                                                                      : renderData->flags >> 24;
  } else {
    if (!data) return;
    n = data->textureSetCount;
  }
  n = std::min<std::uint32_t>(n, 4);
  ni::NiPropertyState* state = currentPropertyState;
  if (!state) return;
  pipeline_->SetPipelineProperty(state);
  renderState_->UpdateProperties(*state);
  const std::uint32_t flags = pipeline_->SetupPasses(state, currentEffectState, n);
  renderState_->SetRenderState(137, renderState_->GetRenderState(137));
  if (!(flags & NiXBoxTexturePipeline::kBaseOnlyFlag)) SetWorldTransform(world);
  const auto* texturing = dynamic_cast<const ni::NiTexturingProperty*>(state->properties[ni::NiPropertyState::kTexturingSlot].Get());
  const auto* vertexColor = dynamic_cast<const ni::NiVertexColorProperty*>(state->properties[ni::NiPropertyState::kVertexColorSlot].Get());
  if (texturing && vertexColor) lightManager_->SetLights(currentEffectState, texturing, vertexColor);
  const std::uint32_t fog = renderState_->GetRenderState(kFogEnable);

  std::uint32_t call = 0;
  bool filled = false;
  std::uint32_t p = 0;
  do {
    p = pipeline_->NextPass();
    if (call++ > 0) renderState_->SetDeferredRenderState(kFogEnable, 0, kFogDirty);
    if (p & NiXBoxTexturePipeline::kEmptyPass) continue;
    if (!filled) {
      filled = true;
      if (data) UpdateVertices(renderData, data, skin);
    }
    pipeline_->ApplyPixelShader();
    if (!renderData->chip) break;
    device_->SetStreamSource(0, renderData->chip->buffer, renderData->stride);
    if (renderData->indexBuffer) device_->SetIndices(renderData->indexBuffer, renderData->baseVertexIndex);
    pipeline_->SetVertexFormat(renderData->vertexFormat);
    if (renderData->indexBuffer) {
      const auto* indexData = reinterpret_cast<const std::uint16_t*>(device_->GetState().indexData);
      const std::vector<std::uint16_t>* lengths = GetStripLengths(*renderData, data);
      const std::uint32_t available = renderData->indexCapacity / 2;
      std::uint32_t start = 0;
      for (std::uint32_t s = 0; s < renderData->stripCount; ++s) {
        std::uint32_t m = renderData->primitiveCount;
        if (lengths) m = s < lengths->size() && (*lengths)[s] > 2 ? (*lengths)[s] - 2u : 0u;
        const std::uint32_t count = VertexCountFor(renderData->primitiveType, m);
        // Damaged strip lengths must not send the device past the index buffer.
        if (!indexData || start + count > available) break;
        device_->DrawIndexedVertices(renderData->primitiveType, count, indexData + start);
        start += m + 2;
      }
    } else {
      device_->DrawVertices(renderData->primitiveType, renderData->baseVertexIndex,
                            VertexCountFor(renderData->primitiveType, renderData->primitiveCount));
    }
  } while (p & 0xFFFF);
  renderState_->SetDeferredRenderState(kFogEnable, fog, kFogDirty);
}

bool NiXBoxRenderer::UpdateVertices(NiGeometryBufferData* renderData, ni::NiGeometryData* data,
                                    ni::NiSkinInstance* skin) {
  if (renderData->chip && (renderData->flags & NiGeometryBufferData::kStatic)) return true;
  if (data->vertexCount == 0) return false;
  const IndexArray indices = GetIndexArray(*renderData, data);
  const std::string_view name = data->GetClassName();
  const std::uint32_t triangles = (name == "NiTriShapeData" || name == "NiTriStripsData")
                                      ? static_cast<ni::NiTriBasedGeomData*>(data)->triangleCount
                                      : 0u;
  renderData->indexCount = renderData->primitiveType == 5 ? 3 * triangles
                                                          : renderData->primitiveCount + 2 * renderData->stripCount;
  renderData->primitiveCount = triangles;
  renderData->vertexCount = data->vertexCount;
  NiXBoxGeometryGroup* group = renderData->group;
  xd3d::XD3DResource* indexBuffer = renderData->indexBuffer;
  if (renderData->chip) {
    NiXBoxChip* chip = renderData->chip;
    if (data->changeFlags != 0) {
      chip = NiXBoxGeometryGroup::FillVertices(device_, frameCounter_, data, skin, true, chip, nullptr);
      indexBuffer = CopyIndexArray(device_, indices, renderData->indexCount, indexBuffer, renderData->indexCapacity);
    } else if (skin) {
      chip = NiXBoxGeometryGroup::FillVertices(device_, frameCounter_, data, skin, false, chip, nullptr);
      if (!indexBuffer) {
        indexBuffer = CopyIndexArray(device_, indices, renderData->indexCount, nullptr, renderData->indexCapacity);
      }
    }
    if (chip != renderData->chip) {
      if (group) group->RemoveObject(renderData);
      renderData->chip = chip;
    }
  } else {
    renderData->flags = 0;
    renderData->baseVertexIndex = 0;
    renderData->chip = NiXBoxGeometryGroup::FillVertices(device_, frameCounter_, data, skin, true, nullptr, nullptr);
    renderData->indexCapacity = 0;
    indexBuffer = CopyIndexArray(device_, indices, renderData->indexCount, nullptr, renderData->indexCapacity);
  }
  if (indexBuffer != renderData->indexBuffer) {
    if (renderData->indexBuffer) device_->Release(renderData->indexBuffer);
    renderData->indexBuffer = indexBuffer;
  }
  data->changeFlags = 0;
  return true;
}

// Geometry groups and packing.

ni::NiGeometryGroup* NiXBoxRenderer::CreateGeometryGroup(std::uint32_t type) {
  auto source = [this] { return NextBlockId(); };
  NiXBoxGeometryGroup* group = nullptr;
  if (type == 0) {
    group = new NiXBoxStaticGroup(device_, source);
  } else if (type == 1) {
    group = new NiXBoxUnsharedGroup(device_, source);
  } else {
    ReportNotPorted("NiXBoxRenderer: the dynamic geometry group (type 2, 0x00166740)");
    return nullptr;
  }
  groups_.push_back(group);
  return group;
}

void NiXBoxRenderer::ReleaseGeometryGroup(ni::NiGeometryGroup* group) {
  if (!group) return;
  group->Purge();
  auto* ours = dynamic_cast<NiXBoxGeometryGroup*>(group);
  if (ours && !ours->Members().empty()) return;
  const auto it = std::find(groups_.begin(), groups_.end(), group);
  if (it == groups_.end()) return;
  groups_.erase(it);
  if (group == defaultGroup_) defaultGroup_ = nullptr;
  delete group;
}

void NiXBoxRenderer::CreateGeometryData(ni::NiGeometryGroup* group, ni::NiGeometryData* data) {
  auto* ours = dynamic_cast<NiXBoxGeometryGroup*>(group);
  if (ours && data && !data->rendererData) NiXBoxGeometryGroup::CreateData(ours, data);
}

void NiXBoxRenderer::PrecacheGeometry(ni::NiGeometry* geometry, bool flag) {
  ni::NiGeometryData* data = geometry ? geometry->data.Get() : nullptr;
  if (!data) return;
  if (!data->rendererData) NiXBoxGeometryGroup::CreateData(defaultGroup_, data);
  if (geometry->skinInstance) {
    ReportNotPorted("NiXBoxRenderer::PrecacheGeometry: skinned geometry (0x00148200, skin partitions)");
    return;
  }
  const std::string_view name = geometry->GetClassName();
  if (name != "NiTriShape" && name != "NiTriStrips") return;
  PrecacheData(data, flag ? 1u : 0u);
}

void NiXBoxRenderer::PrecacheData(ni::NiGeometryData* data, std::uint32_t callerFlags) {
  auto* renderData = static_cast<NiGeometryBufferData*>(data->rendererData.get());
  if (!renderData || renderData->chip) return;
  const NiXBoxVertexLayout layout = NiXBoxGeometryGroup::ComputeVertexFormat(*data);
  renderData->vertexCount = data->vertexCount;
  renderData->stride = layout.stride;
  renderData->vertexFormat = layout.format;
  renderData->flags = (callerFlags & 0xFF) | (layout.normals ? NiGeometryBufferData::kHasNormals : 0u) |
                      static_cast<std::uint32_t>(data->textureSetCount & 0xFF) << 24;
  if (!renderData->group) return;
  NiXBoxChip* chip = renderData->group->AddObject(renderData);
  renderData->chip = chip;
  if (!chip) return;
  const std::uint32_t id = chip->block ? chip->block->id : 0;
  std::vector<PendingEntry>& list = pending_[id % pending_.size()];
  PendingEntry* entry = nullptr;
  for (PendingEntry& candidate : list) {
    if (candidate.id == id) entry = &candidate;
  }
  if (!entry) {
    list.push_back({id, chip->block, {}});
    entry = &list.back();
  }
  entry->items.push_back({ni::NiPointer<ni::NiGeometryData>(data), renderData->flags, chip});
}

void NiXBoxRenderer::FillIndices(NiGeometryBufferData* renderData) {
  const ni::NiGeometryData* data = renderData->data;
  const std::vector<std::uint16_t>* lengths = GetStripLengths(*renderData, data);
  std::uint32_t count = 0;
  if (lengths) {
    for (std::uint16_t length : *lengths) count += length;
  } else if (renderData->primitiveType == 5) {
    count = 3 * renderData->primitiveCount;
  } else if (renderData->primitiveType == 6) {
    count = renderData->primitiveCount + 2;
  }
  const IndexArray indices = GetIndexArray(*renderData, data);
  if (!indices.indices) return;
  xd3d::XD3DResource* buffer =
      CopyIndexArray(device_, indices, count, renderData->indexBuffer, renderData->indexCapacity);
  if (buffer != renderData->indexBuffer && renderData->indexBuffer) device_->Release(renderData->indexBuffer);
  renderData->indexBuffer = buffer;
  renderData->indexCount = count;
}

void NiXBoxRenderer::PackPending() {
  // A chip given back since it was queued (its group purged or released, or the render data
  // refilled into a bigger chip by a draw) is no longer the render data's and is passed over.
  const auto queuedChipHeld = [](const NiGeometryBufferData& renderData, const PendingItem& item) {
    return item.chip && renderData.chip == item.chip;
  };
  for (std::vector<PendingEntry>& list : pending_) {
    for (PendingEntry& entry : list) {
      if (entry.id == 0) {
        for (PendingItem& item : entry.items) {
          auto* renderData = static_cast<NiGeometryBufferData*>(item.data->rendererData.get());
          if (!renderData) continue;
          if (!queuedChipHeld(*renderData, item)) {
            FillIndices(renderData);
            continue;
          }
          NiXBoxChip* chip = NiXBoxGeometryGroup::FillVertices(device_, frameCounter_, item.data.Get(), nullptr,
                                                               true, item.chip, nullptr);
          if (chip != renderData->chip) {
            if (renderData->group) renderData->group->RemoveObject(renderData);
            renderData->chip = chip;
          }
          FillIndices(renderData);
        }
        continue;
      }
      // One lock for the whole block.
      xd3d::XD3DResource* buffer = nullptr;
      std::uint8_t* base = nullptr;
      for (PendingItem& item : entry.items) {
        auto* renderData = static_cast<NiGeometryBufferData*>(item.data->rendererData.get());
        if (!renderData) continue;
        if (queuedChipHeld(*renderData, item)) {
          if (!buffer) {
            buffer = item.chip->buffer;
            base = buffer ? device_->LockBuffer(buffer) : nullptr;
          }
          const std::uint64_t end = item.chip->offset + static_cast<std::uint64_t>(renderData->stride) *
                                                            renderData->vertexCount;
          if (base && item.chip->buffer == buffer && end <= buffer->bytes.size()) {
            NiXBoxGeometryGroup::FillVertices(device_, frameCounter_, item.data.Get(), nullptr, true, item.chip,
                                              base + item.chip->offset);
          }
        }
        FillIndices(renderData);
      }
      if (base) device_->Unlock(buffer);
    }
    list.clear();
  }
}

std::uint32_t NiXBoxRenderer::NextBlockId() {
  const std::uint32_t c = blockIdCounter_++;
  return c * 80 + 0x1000000;
}

xd3d::XD3DResource* NiXBoxRenderer::GetDynamicVertexBuffer(std::uint32_t bytes) {
  ringMinimum_ = std::max(ringMinimum_, bytes);
  const std::uint32_t need = ringMinimum_;
  auto& entry = ring_[ringIndex_];
  if (entry.first && entry.second >= need) return entry.first;
  if (entry.first) device_->Release(entry.first);
  entry = {nullptr, 0};
  xd3d::XD3DResource* buffer = device_->CreateVertexBuffer(need);
  if (!buffer) return nullptr;
  entry = {buffer, need};
  return buffer;
}

// Particles.

void NiXBoxRenderer::RenderParticles(ni::NiParticles* particles) {
  EnsurePropertyState(particles);
  currentPropertyState = particles->propertyState.Get();
  currentEffectState = particles->effectState.Get();
  if (sorter_ && sorter_->RegisterObject(particles)) return;
  for (ni::NiTimeController* c = particles->controllers.Get(); c; c = c->next.Get()) c->ApplyDeferred();
  if (particles->data) DrawParticles(particles->data.Get(), particles->world);
}

void NiXBoxRenderer::DrawParticles(ni::NiGeometryData* geometryData, const ni::NiTransform& world) {
  if (!inFrame_ || (geometryData->vertexCount == 0 && !geometryData->vertices.empty())) return;
  if (geometryData->GetClassName() != "NiParticlesData") {
    ReportNotPorted("NiXBoxRenderer::DrawParticles: data other than NiParticlesData");
    return;
  }
  const auto* data = static_cast<const ni::NiParticlesData*>(geometryData);
  const std::uint32_t count = data->activeCount;
  if (count == 0 || data->vertices.size() < count || data->sizes.size() < count) return;
  const bool normals = !data->normals.empty();
  if ((normals && data->normals.size() < count) || (!data->colors.empty() && data->colors.size() < count)) return;
  SetWorldTransform(world);
  ni::NiPropertyState* state = currentPropertyState;
  if (!state) return;
  renderState_->UpdateProperties(*state);
  pipeline_->SetupPasses(state, currentEffectState, 1);
  pipeline_->NextPass();
  const auto* texturing = dynamic_cast<const ni::NiTexturingProperty*>(state->properties[ni::NiPropertyState::kTexturingSlot].Get());
  const auto* vertexColor = dynamic_cast<const ni::NiVertexColorProperty*>(state->properties[ni::NiPropertyState::kVertexColorSlot].Get());
  if (texturing && vertexColor) lightManager_->SetLights(currentEffectState, texturing, vertexColor);

  // 16-bit indices reach 16384 particles; more are drawn in batches over one vertex
  // buffer, each batch's indices offset by its base vertex.
  const std::uint32_t perBatch = std::min(count, kParticleBatch);
  const std::uint32_t indexBytes = perBatch * 6 * 2;
  if (!particleIndices_ || particleIndexBytes_ < indexBytes) {
    if (particleIndices_) device_->Release(particleIndices_);
    particleIndices_ = device_->CreateIndexBuffer(indexBytes);
    particleIndexBytes_ = particleIndices_ ? indexBytes : 0;
    std::uint8_t* out = particleIndices_ ? device_->LockBuffer(particleIndices_) : nullptr;
    if (!out) return;
    for (std::uint32_t q = 0; q < perBatch; ++q) {
      const std::uint16_t base = static_cast<std::uint16_t>(4 * q);
      const std::uint16_t six[6] = {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
                                    base, static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)};
      std::memcpy(out + 12 * q, six, 12);
    }
    device_->Unlock(particleIndices_);
  }
  const std::uint32_t stride = normals ? 36 : 24;
  const std::uint32_t bytes = stride * 4 * count;
  xd3d::XD3DResource* buffer = GetDynamicVertexBuffer(bytes);
  if (!buffer || buffer->bytes.size() < bytes) return;
  std::uint8_t* out = device_->LockBuffer(buffer);
  if (!out) return;
  const float t = data->particleRadius / worldScale_;
  const ni::NiPoint3 sum = modelUp_ + modelRight_;
  const ni::NiPoint3 difference = modelUp_ - modelRight_;
  static constexpr float kCorners[4][3] = {{-1, 0, 0}, {-1, 1, 0}, {1, 1, 1}, {1, 0, 1}};
  for (std::uint32_t i = 0; i < count; ++i) {
    const ni::NiPoint3& p = data->vertices[i];
    const float z = data->sizes[i] * t;
    const std::uint32_t color = data->colors.empty()
                                    ? 0xFFFFFFFFu
                                    : PackColorRounded(data->colors[i].r, data->colors[i].g, data->colors[i].b,
                                                       data->colors[i].a);
    for (int k = 0; k < 4; ++k) {
      // Corners p - (U + R)tz, p - (U - R)tz, p + (U + R)tz, p + (U - R)tz.
      const ni::NiPoint3& axis = (k == 0 || k == 2) ? sum : difference;
      const ni::NiPoint3 corner = p + axis * (kCorners[k][0] * z);
      std::uint8_t* v = out + (4 * i + k) * stride;
      const float position[3] = {corner.x, corner.y, corner.z};
      std::memcpy(v, position, 12);
      std::uint32_t at = 12;
      if (normals) {
        const float normal[3] = {data->normals[i].x, data->normals[i].y, data->normals[i].z};
        std::memcpy(v + at, normal, 12);
        at += 12;
      }
      std::memcpy(v + at, &color, 4);
      const float uv[2] = {k == 1 || k == 2 ? 1.0f : 0.0f, kCorners[k][2]};
      std::memcpy(v + at + 4, uv, 8);
    }
  }
  device_->Unlock(buffer);
  device_->SetStreamSource(0, buffer, stride);
  device_->SetIndices(particleIndices_, 0);
  renderState_->SetVertexShader(normals ? 0x152 : 0x142);
  renderState_->SetPixelShader(0);
  renderState_->SetVertexBlend(0);
  ringIndex_ = (ringIndex_ + 1) % ring_.size();
  for (std::uint32_t first = 0; first < count; first += kParticleBatch) {
    const std::uint32_t batch = std::min(kParticleBatch, count - first);
    if (first > 0) device_->SetIndices(particleIndices_, 4 * first);
    device_->DrawIndexedVertices(5, 6 * batch, reinterpret_cast<const std::uint16_t*>(device_->GetState().indexData));
  }
}

}  // namespace zov::render::nixbox

// Screen polygons and screen textures: flat objects a camera draws over its scene.
#include <cstring>

#include "render/nixbox/ColorBits.h"
#include "render/nixbox/NiGeometryBufferData.h"
#include "render/nixbox/NiXBoxGeometryGroup.h"
#include "render/nixbox/NiXBoxPipelineProperty.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/nixbox/NiXBoxTexturePipeline.h"
#include "render/xd3d/XD3DDevice.h"
#include "scene/NiPixelData.h"
#include "scene/NiPropertyState.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"
#include "shell/LogicalScreen.h"

namespace zov::render::nixbox {

namespace {

constexpr float kScreenPolygonPullBack = 1.0f / 16.0f;  // pixels of the logical screen

}  // namespace

void NiXBoxRenderer::RenderScreenPolygon(ni::NiScreenPolygon* polygon) {
  currentPropertyState = polygon->GetPropertyState();
  currentEffectState = nullptr;
  if (!inFrame_ || polygon->vertexCount == 0 || !FillScreenPolygon(polygon)) return;
  // Positions are stored pre-multiplied by their view distance m, so this projection puts
  // (x m, y m, m) at (2x - 1, 2y - 1) with the depth of a point at distance m.
  xd3d::XD3DMatrix projection;
  projection.m[0][0] = 2.0f;
  projection.m[1][1] = 2.0f;
  projection.m[2][0] = -1.0f;
  projection.m[2][1] = -1.0f;
  projection.m[2][2] = projectionDepth_[0];
  projection.m[2][3] = 1.0f;
  projection.m[3][2] = projectionDepth_[1];
  device_->SetTransform(0, xd3d::XD3DMatrix::Identity());
  device_->SetTransform(1, projection);
  // The device moves every vertex 0.53125 pixels right and down: half a pixel, which puts
  // its pixel centres where the console's are, and 1/32 more. A screen polygon's edges lie on
  // pixel centres (a full-screen one's on the first row and column), and the extra 1/32
  // carries them past those centres: the polygon would leave its first row and column
  // undrawn and cover one more at the far side. Drawn 1/16 pixel back, its edges lie just
  // before the centres they cover.
  const float keptX = device_->GetState().screenSpaceOffsetX, keptY = device_->GetState().screenSpaceOffsetY;
  device_->SetScreenSpaceOffset(keptX - kScreenPolygonPullBack, keptY - kScreenPolygonPullBack);
  DrawGeometry(nullptr, nullptr, ni::NiTransform{}, screenPolygonData_.get());
  device_->SetScreenSpaceOffset(keptX, keptY);
  device_->SetTransform(0, view_);
  device_->SetTransform(1, projection_);
}

bool NiXBoxRenderer::FillScreenPolygon(ni::NiScreenPolygon* polygon) {
  const std::uint32_t count = polygon->vertexCount;
  const bool colors = polygon->colors.size() >= count && !polygon->colors.empty();
  const bool coordinates = polygon->textureCoords.size() >= count && !polygon->textureCoords.empty();
  if (polygon->positions.size() < count) return false;
  const std::uint32_t stride = 12 + (colors ? 4 : 0) + (coordinates ? 8 : 0);
  const std::uint32_t bytes = stride * count;
  xd3d::XD3DResource* buffer = GetDynamicVertexBuffer(bytes);
  if (!buffer || buffer->bytes.size() < bytes) return false;
  std::uint8_t* out = device_->LockBuffer(buffer);
  if (!out) return false;
  for (std::uint32_t v = 0; v < count; ++v) {
    const ni::NiPoint3& p = polygon->positions[v];
    const float m = p.z * depthRange_ + near_;
    const float x = game::app::MapScreenX(p.x, polygon->anchor);
    const float position[3] = {x * m, p.y * m, m};
    std::uint8_t* at = out + v * stride;
    std::memcpy(at, position, 12);
    at += 12;
    if (colors) {
      const ni::NiColorA& c = polygon->colors[v];
      const std::uint32_t packed = PackColorRounded(c.r, c.g, c.b, c.a);
      std::memcpy(at, &packed, 4);
      at += 4;
    }
    if (coordinates) {
      const float uv[2] = {polygon->textureCoords[v].u, polygon->textureCoords[v].v};
      std::memcpy(at, uv, 8);
    }
  }
  device_->Unlock(buffer);
  NiGeometryBufferData& data = *screenPolygonData_;
  data.vertexFormat = 0x002 | (colors ? 0x040 : 0) | (coordinates ? 0x100 : 0);
  data.stride = stride;
  data.vertexCount = count;
  data.flags = coordinates ? 0x1000001 : 1;
  *screenPolygonChip_ = NiXBoxChip{0, nullptr, buffer, 0, bytes};
  data.chip = screenPolygonChip_.get();
  data.indexBuffer = nullptr;
  data.baseVertexIndex = 0;
  data.stripCount = 1;
  data.primitiveCount = count >= 2 ? count - 2 : 0;
  data.primitiveType = polygon->strip ? 6 : 7;
  return true;
}

void NiXBoxRenderer::RenderScreenTexture(ni::NiScreenTexture* screenTexture) {
  if (!inFrame_ || screenTexture->rects.empty()) return;
  ni::NiPropertyState* kept = currentPropertyState;
  auto state = ni::NiNew<ni::NiPropertyState>();
  auto vertexColor = ni::NiNew<ni::NiVertexColorProperty>();
  vertexColor->sourceMode = 1;
  vertexColor->lightingMode = 0;
  auto alpha = ni::NiNew<ni::NiAlphaProperty>();
  alpha->flags = 0xED;
  auto depth = ni::NiNew<ni::NiZBufferProperty>();
  depth->flags = 0;
  depth->testFunction = 0;
  state->properties[0] = alpha;
  state->properties[4] = ni::NiNew<NiXBoxPipelineProperty>(pipeline_->MakeScreenPipeline(screenPipeline_));
  if (screenTexture->texturingProperty) state->properties[8] = screenTexture->texturingProperty;
  state->properties[9] = vertexColor;
  state->properties[11] = depth;
  screenTextureState_ = state;
  currentPropertyState = state.Get();
  currentEffectState = nullptr;
  if (!screenTexture->rendererData) NiXBoxGeometryGroup::CreateScreenTextureData(defaultGroup_, screenTexture);
  PrepareScreenTexture(screenTexture);
  auto* renderData = dynamic_cast<NiGeometryBufferData*>(screenTexture->rendererData.get());
  if (renderData) DrawGeometry(nullptr, nullptr, ni::NiTransform{}, renderData);
  screenTextureState_ = nullptr;
  currentPropertyState = kept;
}

void NiXBoxRenderer::PrepareScreenTexture(ni::NiScreenTexture* screenTexture) {
  auto* renderData = dynamic_cast<NiGeometryBufferData*>(screenTexture->rendererData.get());
  if (!renderData) return;
  if (renderData->chip && (renderData->flags & NiGeometryBufferData::kStatic)) return;
  // 16-bit indices reach 16384 rectangles.
  const auto rects = static_cast<std::uint32_t>(std::min<std::size_t>(screenTexture->rects.size(), 16384));
  renderData->vertexCount = 4 * rects;
  renderData->primitiveCount = 2 * rects;
  renderData->indexCount = 6 * rects;
  if (renderData->chip) {
    if (screenTexture->changeFlags != 0) BuildScreenTextureGeometry(screenTexture, renderData);
  } else {
    renderData->flags = 0x1000000;
    renderData->baseVertexIndex = 0;
    BuildScreenTextureGeometry(screenTexture, renderData);
  }
  screenTexture->changeFlags = 0;
}

void NiXBoxRenderer::BuildScreenTextureGeometry(ni::NiScreenTexture* screenTexture,
                                                NiGeometryBufferData* renderData) {
  float tw = 0.0f, th = 0.0f;
  const ni::NiTexturingProperty* texturing = screenTexture->texturingProperty.Get();
  if (texturing && texturing->HasMap(0) && !texturing->maps.empty() && texturing->maps[0].texture) {
    const ni::NiPixelData* pixels = texturing->maps[0].texture->pixelData.Get();
    if (pixels && !pixels->mipLevels.empty()) {
      tw = static_cast<float>(pixels->mipLevels[0].width);
      th = static_cast<float>(pixels->mipLevels[0].height);
    }
  }
  const auto w = static_cast<std::int32_t>(currentTarget_->width);
  const auto h = static_cast<std::int32_t>(currentTarget_->height);
  const std::uint32_t rects = renderData->vertexCount / 4;
  std::vector<float> positions(8 * rects), coordinates(8 * rects);
  std::vector<std::uint32_t> colors(4 * rects);
  std::vector<std::uint16_t> indices(6 * rects);
  for (std::uint32_t r = 0; r < rects; ++r) {
    const ni::NiScreenTexture::Rect& rect = screenTexture->rects[r];
    std::int32_t x = rect.left;
    std::int32_t width = rect.width;
    if (game::app::LogicalScreenWidth != 640 && screenTexture->anchor != 0) {
      x = rect.left + game::app::AnchorOffset(screenTexture->anchor);
      width = std::min<std::int32_t>(rect.width, std::max(0, 640 - rect.left));
    }
    std::int32_t t = rect.top;
    if (w > 0) {
      x = ((x % w) + w) % w;
    }
    if (h > 0) {
      t = ((t % h) + h) % h;
    }
    const float left = static_cast<float>(x) - 0.5f;
    const float top = static_cast<float>(t) - 0.5f;
    const float xs[4] = {left, left, left + width, left + width};
    const float ys[4] = {top, top + rect.height, top, top + rect.height};
    const float us[4] = {rect.textureLeft / tw, rect.textureLeft / tw, (rect.textureLeft + width) / tw,
                         (rect.textureLeft + width) / tw};
    const float vs[4] = {rect.textureTop / th, (rect.textureTop + rect.height) / th, rect.textureTop / th,
                         (rect.textureTop + rect.height) / th};
    const std::uint32_t color = PackColorRounded(rect.color.r, rect.color.g, rect.color.b, rect.color.a);
    for (int k = 0; k < 4; ++k) {
      positions[8 * r + 2 * k] = xs[k];
      positions[8 * r + 2 * k + 1] = ys[k];
      coordinates[8 * r + 2 * k] = us[k];
      coordinates[8 * r + 2 * k + 1] = vs[k];
      colors[4 * r + k] = color;
    }
    const auto base = static_cast<std::uint16_t>(4 * r);
    const std::uint16_t six[6] = {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
                                  static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 1),
                                  static_cast<std::uint16_t>(base + 3)};
    std::copy(six, six + 6, indices.begin() + 6 * r);
  }
  NiXBoxChip* chip = NiXBoxGeometryGroup::FillScreenVertices(device_, renderData, 4 * rects, positions.data(),
                                                             colors.data(), coordinates.data(), renderData->chip);
  if (chip != renderData->chip) {
    if (renderData->chip && renderData->group) renderData->group->RemoveObject(renderData);
    renderData->chip = chip;
  }
  xd3d::XD3DResource* buffer = NiXBoxGeometryGroup::CopyIndices(device_, indices.data(), 6 * rects,
                                                                renderData->indexBuffer, renderData->indexCapacity);
  if (buffer != renderData->indexBuffer) {
    if (renderData->indexBuffer) device_->Release(renderData->indexBuffer);
    renderData->indexBuffer = buffer;
  }
}

}  // namespace zov::render::nixbox

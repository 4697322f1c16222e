#pragma once
// Small scenes for the renderer's tests: triangle lists, texturing properties and a
// renderer over the recording device.
#include <cstdint>
#include <memory>

#include "render/nixbox/NiXBoxRenderer.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiPixelData.h"
#include "scene/NiPropertyState.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"
#include "tests/render/RecordingDevice.h"
#include "tests/render/RenderTestXbe.h"

namespace zov::render::test {

// A renderer on a 640 x 480 recording device.
struct RendererRig {
  RendererRig() {
    LoadRenderXbe();
    device.SetBackBufferSize(640, 480);
    renderer = std::make_unique<nixbox::NiXBoxRenderer>(&device);
    device.calls.clear();
  }
  RecordingDevice device;
  std::unique_ptr<nixbox::NiXBoxRenderer> renderer;
};

// A triangle list of `triangles` triangles over 3 x triangles vertices spread along x at
// depth z, with one texture-coordinate set.
inline ni::NiPointer<ni::NiTriShape> MakeShape(std::uint16_t triangles, float z = 5.0f, std::uint16_t sets = 1) {
  auto data = ni::NiNew<ni::NiTriShapeData>();
  data->vertexCount = static_cast<std::uint16_t>(3 * triangles);
  data->triangleCount = triangles;
  for (std::uint16_t i = 0; i < data->vertexCount; ++i) {
    data->vertices.push_back({static_cast<float>(i % 7), static_cast<float>(i % 3), z});
    data->triangleList.push_back(i);
  }
  data->textureSetCount = sets;
  data->textureCoords.assign(static_cast<std::size_t>(sets) * data->vertexCount, {0.25f, 0.75f});
  auto shape = ni::NiNew<ni::NiTriShape>();
  shape->data = data;
  shape->propertyState = ni::NiNew<ni::NiPropertyState>();
  shape->worldBound.center = {0.0f, 0.0f, z};
  shape->worldBound.radius = 1.0f;
  return shape;
}

// A 4 x 4 32-bit texture.
inline ni::NiPointer<ni::NiSourceTexture> MakeTexture() {
  auto pixels = ni::NiNew<ni::NiPixelData>();
  pixels->redMask = 0xFF0000;
  pixels->greenMask = 0xFF00;
  pixels->blueMask = 0xFF;
  pixels->alphaMask = 0xFF000000;
  pixels->bitsPerPixel = 32;
  pixels->bytesPerPixel = 4;
  pixels->mipLevels.push_back({4, 4, 0});
  pixels->pixels.assign(64, 0x80);
  auto texture = ni::NiNew<ni::NiSourceTexture>();
  texture->hasPixelData = 1;
  texture->pixelData = pixels;
  return texture;
}

// A texturing property with a texture in each listed map slot.
inline ni::NiPointer<ni::NiTexturingProperty> MakeTexturing(std::initializer_list<std::uint32_t> slots,
                                                            std::uint32_t applyMode = 2) {
  auto texturing = ni::NiNew<ni::NiTexturingProperty>();
  texturing->applyMode = applyMode;
  for (std::uint32_t slot : slots) {
    ni::NiTexturingProperty::MapRecord record;
    record.texture = MakeTexture();
    texturing->SetMap(slot, record);
  }
  return texturing;
}

inline void SetProperty(ni::NiGeometry& geometry, std::uint32_t slot, ni::NiProperty* property) {
  geometry.propertyState->properties[slot] = property;
}

}  // namespace zov::render::test

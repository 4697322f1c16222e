#pragma once
// Small scenes for the renderer's tests: triangle lists, texturing properties and a
// renderer over the recording device.
#include <cmath>
#include <cstdint>
#include <memory>

#include "render/nixbox/NiXBoxRenderer.h"
#include "scene/NiCamera.h"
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
  pixels->MakeArgb32(4, 4);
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

// A cube of side 2 at the origin, four vertices per face with the face's normal (welded by
// the outline pass), triangles wound counter-clockwise around the outward normal, as a
// modelling tool writes a closed mesh.
inline ni::NiPointer<ni::NiTriShape> MakeCube() {
  auto data = ni::NiNew<ni::NiTriShapeData>();
  const ni::NiPoint3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // normal, u, v with u x v = normal.
  const int faces[6][3][2] = {{{0, 1}, {1, 1}, {2, 1}},   {{0, -1}, {2, 1}, {1, 1}}, {{1, 1}, {2, 1}, {0, 1}},
                              {{1, -1}, {0, 1}, {2, 1}}, {{2, 1}, {0, 1}, {1, 1}},   {{2, -1}, {1, 1}, {0, 1}}};
  for (const auto& face : faces) {
    const ni::NiPoint3 c = axes[face[0][0]] * static_cast<float>(face[0][1]);
    const ni::NiPoint3 u = axes[face[1][0]], v = axes[face[2][0]];
    const auto base = static_cast<std::uint16_t>(data->vertices.size());
    data->vertices.push_back(c - u - v);
    data->vertices.push_back(c + u - v);
    data->vertices.push_back(c + u + v);
    data->vertices.push_back(c - u + v);
    data->normals.insert(data->normals.end(), 4, c);
    for (int k : {0, 1, 2, 0, 2, 3}) data->triangleList.push_back(static_cast<std::uint16_t>(base + k));
  }
  data->vertexCount = 24;
  data->triangleCount = 12;
  data->modelBound.radius = 1.8f;
  auto cube = ni::NiNew<ni::NiTriShape>();
  cube->data = data;
  return cube;
}

// Places a camera at `location` looking at the origin with world y as up. Its rotation's
// columns are direction, up and right, so right = direction x up, as for every camera a
// scene file or game code makes.
inline void AimCameraAtOrigin(ni::NiCamera& camera, const ni::NiPoint3& location, const ni::NiFrustum& frustum) {
  auto normalized = [](const ni::NiPoint3& p) {
    const float length = std::sqrt(p.Dot(p));
    return ni::NiPoint3{p.x / length, p.y / length, p.z / length};
  };
  const ni::NiPoint3 d = normalized(location * -1.0f);
  const ni::NiPoint3 up = normalized(ni::NiPoint3{0, 1, 0} - d * d.y);
  const ni::NiPoint3 right = d.Cross(up);
  const float columns[3][3] = {{d.x, d.y, d.z}, {up.x, up.y, up.z}, {right.x, right.y, right.z}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) camera.world.rotation.m[r][c] = columns[c][r];
  }
  camera.world.translation = location;
  camera.frustum = frustum;
  camera.UpdateWorldData();
  camera.UpdateWorldToClip();
}

}  // namespace zov::render::test

/*
 * Builds a fixed scene for renderer benchmarks. The constructor loads a fixture image first, then
 * makes the texturing properties, the root with its light, and the mesh patches that reuse those
 * properties in turn. Each patch is filled completely before its bound is computed and its data
 * goes to the renderer. Transforms, properties and effects are updated over the finished tree, and
 * only then are the shapes precached and the camera placed.
 */
#include "bench/render/SyntheticLevel.h"

#include <string>

#include "base/Fatal.h"
#include "gamedata/XbeImage.h"
#include "scene/NiGeometryData.h"
#include "scene/NiPixelData.h"
#include "scene/NiPropertyState.h"
#include "scene/NiSourceTexture.h"
#include "tests/fixtures/RenderTables.h"
#include "tests/fixtures/XbeBuilder.h"

namespace zov::bench {

namespace {

void LoadXbe() {
  // The static initialiser runs the load once per process, so a second level does not load the
  // image again; a failed load ends in Fatal.
  static const bool loaded = [] {
    fixtures::XbeBuilder xbe;
    std::string error;
    if (!platform::LoadXbeImage(fixtures::RenderTables::Typical().PlaceInto(xbe).Build(), &error)) {
      Fatal("renderer bench xbe: %s", error.c_str());
    }
    return true;
  }();
  (void)loaded;
}

ni::NiPointer<ni::NiSourceTexture> MakeTexture(int seed) {
  auto pixels = ni::NiNew<ni::NiPixelData>();
  pixels->MakeArgb32(32, 32);
  for (std::size_t i = 0; i < pixels->pixels.size(); ++i) {
    // Four bytes a texel and 32 texels a row make i / 4 % 32 the column and i / 128 the row. Seed
    // 1 at i = 133 is column 1, row 1, byte 1: 37 + 5 + 3 + 60 = 105. Larger sums wrap at 256.
    pixels->pixels[i] = static_cast<std::uint8_t>(seed * 37 + (i / 4 % 32) * 5 + (i / 128) * 3 + i % 4 * 60);
  }
  auto texture = ni::NiNew<ni::NiSourceTexture>();
  texture->hasPixelData = 1;
  texture->pixelData = pixels;
  return texture;
}

}  // namespace

SyntheticLevel::SyntheticLevel(ni::NiRenderer& renderer) {
  LoadXbe();
  for (int t = 0; t < kTextures; ++t) {
    auto texturing = ni::NiNew<ni::NiTexturingProperty>();
    texturing->applyMode = 2;
    texturing->SetBaseTexture(MakeTexture(t).Get());
    texturings.push_back(texturing);
  }
  root = ni::NiNew<ni::NiNode>();
  light = ni::NiNew<ni::NiDirectionalLight>();
  root->AttachEffect(light.Get());
  ni::NiGeometryGroup* group = renderer.CreateGeometryGroup(0);
  constexpr int kColumns = 10, kRows = 5;
  constexpr float kCell = 0.09f;
  for (int m = 0; m < kMeshes; ++m) {
    auto data = ni::NiNew<ni::NiTriShapeData>();
    // Patches start one unit apart and are 0.9 wide and high, so neighbours do not overlap. Mesh
    // 85 is column 5, row 2 and starts at (-15, -10.5).
    const float x0 = static_cast<float>(m % 40) - 20.0f;
    const float y0 = static_cast<float>(m / 40) - 12.5f;
    for (int r = 0; r <= kRows; ++r) {
      for (int c = 0; c <= kColumns; ++c) {
        // A shallow bump, so the normals and the depth vary across the patch.
        const float z = 0.05f * static_cast<float>((c % 3) + (r % 2));
        data->vertices.push_back({x0 + kCell * static_cast<float>(c), y0 + 2.0f * kCell * static_cast<float>(r), z});
        data->normals.push_back({0.0f, 0.0f, -1.0f});
        data->textureCoords.push_back({static_cast<float>(c) / kColumns, static_cast<float>(r) / kRows});
      }
    }
    // Wound counter-clockwise around the normal, towards the camera.
    auto at = [](int c, int r) { return static_cast<std::uint16_t>(r * (kColumns + 1) + c); };
    // The 10 x 5 quads give the 100 triangles that kTrianglesPerMesh states, so a change to the
    // grid must change that constant too.
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        data->triangleList.insert(data->triangleList.end(),
                                  {at(c, r), at(c, r + 1), at(c + 1, r), at(c + 1, r), at(c, r + 1), at(c + 1, r + 1)});
      }
    }
    data->vertexCount = static_cast<std::uint16_t>(data->vertices.size());
    data->triangleCount = kTrianglesPerMesh;
    data->textureSetCount = 1;
    data->modelBound = ni::NiBoundingSphere::ComputeFromPoints(data->vertices);
    auto shape = ni::NiNew<ni::NiTriShape>();
    shape->data = data;
    shape->properties.push_back(texturings[static_cast<std::size_t>(m % kTextures)]);
    root->AttachChild(shape.Get());
    renderer.CreateGeometryData(group, data.Get());
    shapes.push_back(shape);
  }
  root->UpdateDownward(0.0f, true);
  light->worldDirection = {0.3f, -0.4f, 0.866f};
  root->UpdateProperties();
  root->UpdateEffects();
  for (auto& shape : shapes) renderer.PrecacheGeometry(shape.Get(), true);

  camera = ni::NiNew<ni::NiCamera>();
  camera->world.translation = {0.0f, 0.0f, -30.0f};
  // Direction +z, up +y, right -x (direction x up) as the rotation's columns.
  camera->world.rotation.m[0][0] = 0.0f;
  camera->world.rotation.m[2][0] = 1.0f;
  camera->world.rotation.m[1][1] = 1.0f;
  camera->world.rotation.m[0][2] = -1.0f;
  camera->world.rotation.m[2][2] = 0.0f;
  // At distance 30 this opening spans 24 units to each side and 18 up and down, enough for a block
  // that reaches 20 and 12.5.
  camera->frustum = {-0.8f, 0.8f, 0.6f, -0.6f, 1.0f, 1000.0f};
  camera->UpdateWorldData();
  camera->UpdateWorldToClip();
  camera->renderer = &renderer;
}

}  // namespace zov::bench

// One frame of a synthetic level through the renderer on the device's state-only base: the
// renderer's own CPU work per frame (culling hand-off, passes, state cache, draws), without
// any GPU back end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Fatal.h"
#include "gamedata/XbeImage.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/XD3DDevice.h"
#include "scene/NiCamera.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "scene/NiPixelData.h"
#include "scene/NiPropertyState.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"
#include "tests/fixtures/RenderTables.h"
#include "tests/fixtures/XbeBuilder.h"

namespace zov::ni {
namespace {

constexpr int kMeshes = 1000;
constexpr int kTrianglesPerMesh = 100;
constexpr int kTextures = 300;

void LoadXbe() {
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

NiPointer<NiSourceTexture> MakeTexture(int seed) {
  auto pixels = NiNew<NiPixelData>();
  pixels->redMask = 0xFF0000;
  pixels->greenMask = 0xFF00;
  pixels->blueMask = 0xFF;
  pixels->alphaMask = 0xFF000000;
  pixels->bitsPerPixel = 32;
  pixels->bytesPerPixel = 4;
  pixels->mipLevels.push_back({32, 32, 0});
  pixels->pixels.assign(32 * 32 * 4, static_cast<std::uint8_t>(seed));
  auto texture = NiNew<NiSourceTexture>();
  texture->hasPixelData = 1;
  texture->pixelData = pixels;
  return texture;
}

// The state-only device, counting what it is asked to draw.
class CountingDevice : public render::xd3d::XD3DDevice {
 public:
  void DrawIndexedVertices(std::uint32_t type, std::uint32_t count, const std::uint16_t* indices) override {
    ++draws;
    XD3DDevice::DrawIndexedVertices(type, count, indices);
  }
  long long draws = 0;
};

void BM_RendererFrame(benchmark::State& state) {
  LoadXbe();
  CountingDevice device;
  device.SetBackBufferSize(1280, 960);
  render::nixbox::NiXBoxRenderer renderer(&device);
  std::vector<NiPointer<NiTexturingProperty>> texturings;
  for (int t = 0; t < kTextures; ++t) {
    auto texturing = NiNew<NiTexturingProperty>();
    texturing->applyMode = 2;
    texturing->SetBaseTexture(MakeTexture(t).Get());
    texturings.push_back(texturing);
  }
  auto root = NiNew<NiNode>();
  NiGeometryGroup* group = renderer.CreateGeometryGroup(0);
  std::vector<NiPointer<NiTriShape>> shapes;
  for (int m = 0; m < kMeshes; ++m) {
    auto data = NiNew<NiTriShapeData>();
    data->vertexCount = 3 * kTrianglesPerMesh;
    data->triangleCount = kTrianglesPerMesh;
    const float x = static_cast<float>(m % 40) - 20.0f;
    const float y = static_cast<float>(m / 40) - 12.0f;
    for (int v = 0; v < data->vertexCount; ++v) {
      data->vertices.push_back({x + 0.01f * static_cast<float>(v % 17), y + 0.01f * static_cast<float>(v % 13), 0.0f});
      data->normals.push_back({0.0f, 0.0f, -1.0f});
      data->triangleList.push_back(static_cast<std::uint16_t>(v));
    }
    data->textureSetCount = 1;
    data->textureCoords.assign(data->vertexCount, {0.5f, 0.5f});
    data->modelBound = NiBoundingSphere::ComputeFromPoints(data->vertices);
    auto shape = NiNew<NiTriShape>();
    shape->data = data;
    shape->properties.push_back(texturings[m % kTextures]);
    root->AttachChild(shape.Get());
    renderer.CreateGeometryData(group, data.Get());
    shapes.push_back(shape);
  }
  root->UpdateDownward(0.0f, true);
  root->UpdateProperties();
  root->UpdateEffects();
  for (auto& shape : shapes) renderer.PrecacheGeometry(shape.Get(), true);
  auto camera = NiNew<NiCamera>();
  camera->world.translation = {0.0f, 0.0f, -30.0f};
  // Direction +z, up +y, right -x as the rotation's columns.
  camera->world.rotation.m[0][0] = 0.0f;
  camera->world.rotation.m[2][0] = 1.0f;
  camera->world.rotation.m[1][1] = 1.0f;
  camera->world.rotation.m[0][2] = -1.0f;
  camera->world.rotation.m[2][2] = 0.0f;
  camera->frustum = {-0.8f, 0.8f, 0.6f, -0.6f, 1.0f, 1000.0f};
  camera->UpdateWorldData();
  camera->UpdateWorldToClip();
  camera->renderer = &renderer;
  for (auto _ : state) {
    renderer.ClearBuffer(nullptr, 5);
    camera->DrawScene(root.Get());
    renderer.DisplayFrame();
  }
  state.counters["draws/frame"] =
      static_cast<double>(device.draws) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["meshes"] = kMeshes;
  state.counters["triangles"] = kMeshes * kTrianglesPerMesh;
}
BENCHMARK(BM_RendererFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zov::ni

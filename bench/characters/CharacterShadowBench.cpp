// The player's shadow pass on the Direct3D 11 layer (llvmpipe without a GPU): the model,
// a 2,048-triangle mesh, drawn as a silhouette into the 128 x 128 target, the projection
// and the room link. Each timed run ends with a read-back of the target, so the drawing
// itself is measured, not only the queueing.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "characters/Character.h"
#include "characters/PlayerDef.h"
#include "gamedata/XbeImage.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiStream.h"
#include "tests/fixtures/CharacterArchiveBuilder.h"
#include "tests/fixtures/RenderTables.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/render/D3D11TestSupport.h"
#include "world/LevelData.h"
#include "world/LevelServices.h"

namespace {

using namespace zov;
using render::xd3d::D3D11Device;

// Remembers the last colour surface drawn into other than the back buffer: the shadow's.
class TargetDevice : public D3D11Device {
 public:
  void SetRenderTarget(render::xd3d::XD3DResource* color, render::xd3d::XD3DResource* depth) override {
    if (color != nullptr && color != GetDefaultColorSurface()) lastTarget = color;
    D3D11Device::SetRenderTarget(color, depth);
  }
  render::xd3d::XD3DResource* lastTarget = nullptr;
};

class ShadowCaster : public game::Character {
 public:
  using Character::Character;
};

// A 32 x 32 grid of quads over 3 x 3 units, bent into a dome so that it has a silhouette.
ni::NiPointer<ni::NiTriShape> Dome() {
  constexpr int kCells = 32;
  auto data = ni::NiNew<ni::NiTriShapeData>();
  for (int i = 0; i <= kCells; ++i) {
    for (int k = 0; k <= kCells; ++k) {
      const float x = -1.5f + 3.0f * static_cast<float>(i) / kCells, z = -1.5f + 3.0f * static_cast<float>(k) / kCells;
      data->vertices.push_back({x, 3.0f - 0.3f * (x * x + z * z), z});
    }
  }
  for (int i = 0; i < kCells; ++i) {
    for (int k = 0; k < kCells; ++k) {
      const auto a = static_cast<std::uint16_t>(i * (kCells + 1) + k), b = static_cast<std::uint16_t>(a + kCells + 1);
      data->triangleList.insert(data->triangleList.end(),
                                {a, static_cast<std::uint16_t>(a + 1), b, static_cast<std::uint16_t>(a + 1),
                                 static_cast<std::uint16_t>(b + 1), b});
    }
  }
  data->vertexCount = static_cast<std::uint16_t>(data->vertices.size());
  data->triangleCount = static_cast<std::uint16_t>(data->triangleList.size() / 3);
  data->modelBound.center = {0.0f, 2.0f, 0.0f};
  data->modelBound.radius = 2.5f;
  auto shape = ni::NiNew<ni::NiTriShape>();
  shape->data = data;
  return shape;
}

void BM_ShadowPass(benchmark::State& state) {
  fixtures::XbeBuilder xbe;
  xbe.PlaceAnimationNames();
  std::string error;
  platform::LoadXbeImage(fixtures::RenderTables::Typical().PlaceInto(xbe).Build(), &error);
  render::test::UseOffscreenVideo();
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
    state.SkipWithError("no video");
    return;
  }
  SDL_Window* window = SDL_CreateWindow("shadow bench", 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  auto device = std::make_unique<TargetDevice>();
  device->SetBackBufferSize(640, 480);
  device->SetRenderScale(1.0);
  if (window == nullptr || !device->Create(window, 640, 480, error)) {
    state.SkipWithError("no device");
    return;
  }
  {
    render::nixbox::NiXBoxRenderer renderer(device.get());
    game::LevelData level;
    level.Renderer = &renderer;
    fixtures::CharacterArchiveBuilder archive;
    fixtures::CharacterArchiveBuilder::Sequence s;
    s.name = fixtures::XbeBuilder::AnimationName(0);
    archive.Add(s);
    const std::vector<std::uint8_t> bytes = archive.Build();
    game::PlayerDef def("vek");
    ni::NiStream stream;
    stream.Load(bytes.data(), bytes.size());
    def.OnArchiveLoaded(stream, game::LevelServices{});
    ShadowCaster hero(&level, &def);
    hero.Init();
    hero.Node->AttachChild(Dome().Get());
    hero.Node->UpdateProperties();
    hero.Node->UpdateDownward(0.0f, true);
    hero.RenderShadow(true);
    D3D11Device::Target* target = device->lastTarget != nullptr ? device->GetColorTarget(device->lastTarget) : nullptr;
    if (target == nullptr) {
      state.SkipWithError("no shadow target");
    } else {
      for (auto _ : state) {
        hero.RenderShadow(true);
        benchmark::DoNotOptimize(
            render::test::ReadTexture(device->GetD3DDevice(), device->GetContext(), target->texture.Get()));
      }
    }
  }
  device.reset();
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_ShadowPass)->Unit(benchmark::kMicrosecond);

}  // namespace

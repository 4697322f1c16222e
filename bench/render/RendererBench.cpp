// One frame of the synthetic level through the renderer on the device's state-only base: the
// renderer's own CPU work per frame (culling hand-off, passes, state cache, draws), without
// any GPU back end.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/render/SyntheticLevel.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/XD3DDevice.h"

namespace zov::ni {
namespace {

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
  CountingDevice device;
  device.SetBackBufferSize(1280, 960);
  render::nixbox::NiXBoxRenderer renderer(&device);
  bench::SyntheticLevel level(renderer);
  for (auto _ : state) {
    renderer.ClearBuffer(nullptr, 5);
    level.camera->DrawScene(level.root.Get());
    renderer.DisplayFrame();
  }
  state.counters["draws/frame"] =
      static_cast<double>(device.draws) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["meshes"] = bench::SyntheticLevel::kMeshes;
  state.counters["triangles"] = bench::SyntheticLevel::kMeshes * bench::SyntheticLevel::kTrianglesPerMesh;
}
BENCHMARK(BM_RendererFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zov::ni

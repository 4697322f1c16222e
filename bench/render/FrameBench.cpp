// One frame of the synthetic level at 1280 x 960 through the renderer on the Direct3D 11
// device and the OpenGL layer (llvmpipe without a GPU), clear to present, ended by
// glFinish so the driver's deferred work is counted.
//
// BM_Frame gives the frame as it runs. BM_FrameSplit times every GL call the layer makes
// and the closing glFinish (driver_ms) and reports the rest of the frame as our own code
// (ours_ms: renderer, device, vertex conversion and the layer; scene_ours_ms is its part
// within DrawScene). The thunks' clock readings cost a little in both shares: the part that
// lands in ours is calibrated at the start (timer_ns_per_call, a thunk around a function that
// does nothing) and ours_calibrated_ms is ours_ms less that cost for every GL call of the
// frame. ours_ms stays the raw figure.
#include <GL/glcorearb.h>
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "bench/render/SyntheticLevel.h"
#include "platform/d3d11/GlCallTiming.h"
#include "platform/d3d11/GlFunctions.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"

namespace {

using zov::platform::d3d11::GlCallTiming;
using zov::render::xd3d::D3D11Device;

constexpr std::uint32_t kWidth = 1280, kHeight = 960;

struct FrameRig {
  SDL_Window* window = nullptr;
  std::unique_ptr<D3D11Device> device;
  std::unique_ptr<zov::render::nixbox::NiXBoxRenderer> renderer;
  std::unique_ptr<zov::bench::SyntheticLevel> level;
  PFNGLFINISHPROC finish = nullptr;

  bool Open() {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return false;
    window = SDL_CreateWindow("frame bench", kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    device = std::make_unique<D3D11Device>();
    device->SetBackBufferSize(kWidth, kHeight);
    device->SetRenderScale(1.0);
    std::string error;
    if (!device->Create(window, kWidth, kHeight, error)) return false;
    finish = reinterpret_cast<PFNGLFINISHPROC>(SDL_GL_GetProcAddress("glFinish"));
    if (!finish) return false;
    renderer = std::make_unique<zov::render::nixbox::NiXBoxRenderer>(device.get());
    level = std::make_unique<zov::bench::SyntheticLevel>(*renderer);
    Frame();  // textures upload and state objects are made in the first frame
    return true;
  }

  void Frame() {
    renderer->ClearBuffer(nullptr, 5);
    level->camera->DrawScene(level->root.Get());
    renderer->DisplayFrame();
    finish();
  }

  ~FrameRig() {
    level.reset();
    renderer.reset();
    device.reset();
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

void Counters(benchmark::State& state) {
  state.counters["meshes"] = zov::bench::SyntheticLevel::kMeshes;
  state.counters["triangles"] = zov::bench::SyntheticLevel::kMeshes * zov::bench::SyntheticLevel::kTrianglesPerMesh;
}

void BM_Frame(benchmark::State& state) {
  FrameRig rig;
  if (!rig.Open()) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) rig.Frame();
  Counters(state);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// state.range(0) = 1 leaves out the driver's indexed draws (everything else runs): the
// software driver shades vertices on the calling thread inside each draw, evicting our
// data from the caches between two draws, which a GPU's driver does not do.
void BM_FrameSplit(benchmark::State& state) {
  FrameRig rig;
  if (!rig.Open()) {
    state.SkipWithError("no device");
    return;
  }
  const double timerNs = GlCallTiming::CalibrateOverhead();
  GlCallTiming::Enable(true);
  GlCallTiming::Reset();
  if (state.range(0) == 1) {
    zov::platform::d3d11::gl.DrawElementsBaseVertex = [](GLenum, GLsizei, GLenum, const void*, GLint) {};
  }
  double finishSeconds = 0.0, frameSeconds = 0.0, sceneOurs = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    rig.renderer->ClearBuffer(nullptr, 5);
    const auto g0 = GlCallTiming::Totals().nanoseconds;
    const auto t0 = std::chrono::steady_clock::now();
    rig.level->camera->DrawScene(rig.level->root.Get());
    const auto t1 = std::chrono::steady_clock::now();
    const auto g1 = GlCallTiming::Totals().nanoseconds;
    sceneOurs += std::chrono::duration<double>(t1 - t0).count() - (g1 - g0) * 1e-9;
    rig.renderer->DisplayFrame();
    const auto drawn = std::chrono::steady_clock::now();
    rig.finish();
    const auto end = std::chrono::steady_clock::now();
    finishSeconds += std::chrono::duration<double>(end - drawn).count();
    frameSeconds += std::chrono::duration<double>(end - start).count();
  }
  GlCallTiming::Enable(false);
  const double frames = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  const double glMs = static_cast<double>(GlCallTiming::Totals().nanoseconds) * 1e-6 / frames;
  const double finishMs = finishSeconds * 1e3 / frames;
  const double frameMs = frameSeconds * 1e3 / frames;
  const double callsPerFrame = static_cast<double>(GlCallTiming::Totals().calls) / frames;
  state.counters["gl_calls/frame"] = callsPerFrame;
  state.counters["timer_ns_per_call"] = timerNs;
  state.counters["driver_ms"] = glMs + finishMs;
  state.counters["finish_ms"] = finishMs;
  state.counters["scene_ours_ms"] = sceneOurs * 1e3 / frames;
  state.counters["ours_ms"] = frameMs - glMs - finishMs;
  state.counters["ours_calibrated_ms"] = frameMs - glMs - finishMs - callsPerFrame * timerNs * 1e-6;
  Counters(state);
}
BENCHMARK(BM_FrameSplit)->Arg(0)->Arg(1)->ArgName("without_draws")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

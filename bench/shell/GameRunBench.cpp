// The whole program on the synthetic game copy, offscreen (llvmpipe) with SDL's dummy audio:
// the start-up up to the first presented frame, and the frame times of the front end and of
// "Level1-1". Pin it to one core for figures (taskset -c 5).
#include "app/IngameContext.h"
#include "app/FrontendContext.h"
#include "shell/App.h"
#include "shell/GameMain.h"
#include "shell/Window.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestGameCopy.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using zov::game::app::App;
using BenchClock = std::chrono::steady_clock;

const std::string& BenchCopy() {
  static zov::fixtures::TempDir dir;
  static const std::string folder = [] {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    zov::fixtures::WriteTestGameCopyTo(dir / "copy");
    return (dir / "copy").string();
  }();
  return folder;
}

void QuitGame() {
  SDL_Event event{};
  event.type = SDL_EVENT_QUIT;
  SDL_PushEvent(&event);
}

int RunBenchGame(const std::function<void(std::uint64_t, App&)>& script, bool frameClock) {
  static zov::fixtures::TempDir saves;
  std::vector<std::string> args = {"zov_game", BenchCopy(), "--windowed", "--size", "640x480", "--saves",
                                   (saves / "saves").string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  zov::platform::GameRunHooks hooks;
  hooks.frameClock = frameClock;
  hooks.padScript = script;
  return zov::platform::RunGame(static_cast<int>(args.size()), argv.data(), hooks);
}

// From the call to the start of frame 1: the whole start-up, then frame 0 drawn and presented.
void BM_StartToFirstPresentedFrame(benchmark::State& state) {
  BenchCopy();
  for (auto _ : state) {
    const BenchClock::time_point start = BenchClock::now();
    double seconds = 0.0;
    RunBenchGame(
        [&](std::uint64_t frame, App&) {
          if (frame == 1) {
            seconds = std::chrono::duration<double>(BenchClock::now() - start).count();
            QuitGame();
          }
        },
        false);
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_StartToFirstPresentedFrame)->UseManualTime()->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond);

// Milliseconds per frame over 300 frames once `ready` holds and 60 more frames have settled;
// the game runs one tick per frame.
double FrameTime(const std::function<bool(App&)>& ready) {
  int settled = -1, measured = -1;
  BenchClock::time_point start;
  double ms = 0.0;
  RunBenchGame(
      [&](std::uint64_t frame, App& app) {
        if (frame > 20 * 60 * 5) QuitGame();
        if (settled < 0) {
          if (ready(app)) settled = 0;
          return;
        }
        if (settled < 60) {
          if (++settled == 60) start = BenchClock::now();
          return;
        }
        if (++measured == 300) {
          ms = std::chrono::duration<double, std::milli>(BenchClock::now() - start).count() / 300.0;
          QuitGame();
        }
      },
      true);
  return ms;
}

void BM_FrontEndFrame(benchmark::State& state) {
  BenchCopy();
  for (auto _ : state) {
    const double ms = FrameTime([](App& app) { return app.current == app.frontendContext; });
    state.SetIterationTime(ms / 1000.0);
  }
}
BENCHMARK(BM_FrontEndFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The level is asked for from the front end as the main menu's new game does, without the
// memory-card flows on the way.
void BM_LevelFrame(benchmark::State& state) {
  BenchCopy();
  for (auto _ : state) {
    bool asked = false;
    const double ms = FrameTime([&](App& app) {
      if (!asked && app.current == app.frontendContext) {
        app.SetPendingLevel("Level1-1");
        asked = app.RequestContext("Ingame");
        app.frontendContext->keepRunning = false;
      }
      zov::game::LoadedLevel* level = app.GetCurrentLoadedLevel();
      return level != nullptr && level->GetSession() != nullptr && level->GetSession()->IsPlayable();
    });
    state.SetIterationTime(ms / 1000.0);
  }
}
BENCHMARK(BM_LevelFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

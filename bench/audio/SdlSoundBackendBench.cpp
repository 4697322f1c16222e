// The SDL backend under load: SDL's device thread (dummy driver) pulls 512-frame periods
// through the backend's renderer while a game-thread stand-in updates every voice once per
// tick and hands the changes over under the same mutex. The dummy driver sleeps a full
// period after each callback, so what counts is the time each callback takes, not how
// often it comes.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <time.h>

#include "audio/sdl/SdlSoundBackend.h"
#include "tests/fixtures/AdpcmEncoder.h"
#include "tests/fixtures/EffectsImageBuilder.h"
#include "tests/fixtures/XbeBuilder.h"

namespace {

using zov::platform::SdlBackendConfig;
using zov::platform::SdlSoundBackend;
using Clock = std::chrono::steady_clock;

constexpr double kPeriodMs = 512.0 / 48.0;  // 10.67 ms

// This thread's CPU time: on a shared machine the wall time of a callback also holds the
// time other processes had the core.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

struct Scenario {
  unsigned voices;
  unsigned voices3d;
  bool halfAdpcm;
};
constexpr Scenario kScenarios[] = {{64, 16, true}, {256, 256, false}};

std::vector<std::uint8_t> Format(std::uint16_t tag, std::uint32_t rate) {
  const bool adpcm = tag == 0x69;
  const std::uint16_t align = adpcm ? 36 : 2;
  const std::uint32_t average = adpcm ? rate * 36 / 64 : rate * 2;
  std::vector<std::uint8_t> f = {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8), 1, 0};
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(rate >> (8 * i)));
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(average >> (8 * i)));
  f.push_back(static_cast<std::uint8_t>(align));
  f.push_back(0);
  f.push_back(adpcm ? 4 : 16);
  f.push_back(0);
  return f;
}

// The backend on the hardware path (offline: the benchmark opens the device stream itself
// so that it can time each callback), with the scenario's looping voices.
class LoadedBackend {
 public:
  LoadedBackend(const Scenario& scenario, std::uint32_t busy) : backend_(SdlBackendConfig{0, 1}) {
    backend_.SetOffline();
    backend_.SetXbeImage(zov::fixtures::XbeBuilder().PlaceSoundParts().Build());
    zov::fixtures::EffectsImageBuilder image;
    image.AddEffect(zov::fixtures::MixbinsToChannelsEffect(136));
    image.AddEffect(zov::fixtures::SpatialBinsEffect());
    image.AddEffect(zov::fixtures::BusyEffect(busy));
    backend_.SetEffectsImage(image.Build());
    backend_.Start();

    std::vector<std::int16_t> pcm(22050);
    for (std::size_t s = 0; s < pcm.size(); ++s) pcm[s] = static_cast<std::int16_t>(12000 * std::sin(s * 0.013));
    pcmBytes_.resize(pcm.size() * 2);
    std::memcpy(pcmBytes_.data(), pcm.data(), pcmBytes_.size());
    adpcmBytes_ = zov::fixtures::AdpcmEncoder(1).Encode(pcm);
    for (unsigned i = 0; i < scenario.voices; ++i) {
      const bool is3d = i < scenario.voices3d;
      const bool adpcm = scenario.halfAdpcm && i % 2 == 1;
      const std::vector<std::uint8_t>& data = adpcm ? adpcmBytes_ : pcmBytes_;
      const std::uint32_t id = backend_.CreateVoice(is3d ? 0x60110 : 0x100, Format(adpcm ? 0x69 : 1, 22050));
      backend_.SetBufferData(id, data.data(), static_cast<std::uint32_t>(data.size()));
      backend_.Play(id, true);
      voices_.push_back({id, is3d});
    }
    backend_.Update();
  }

  bool Up() const { return backend_.HardwareUp(); }
  SdlSoundBackend& Backend() { return backend_; }

  // One game tick: pitch, volume and (deferred) position of every voice, the commit and the
  // update that hands everything to the audio thread. Returns the update's duration.
  double Tick(unsigned tick) {
    for (std::size_t i = 0; i < voices_.size(); ++i) {
      const auto& v = voices_[i];
      const float phase = static_cast<float>(tick) * 0.05f + static_cast<float>(i);
      backend_.SetFrequency(v.id, 22050 + static_cast<std::uint32_t>(4000 * (1 + std::sin(phase))));
      backend_.SetVolume(v.id, -static_cast<std::int32_t>(300 * (1 + std::cos(phase))));
      if (v.is3d) backend_.SetPosition(v.id, 10 * std::sin(phase), 0, 10 * std::cos(phase), true);
    }
    backend_.CommitDeferredSettings();
    const auto start = Clock::now();
    backend_.Update();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }

 private:
  struct Voice {
    std::uint32_t id;
    bool is3d;
  };
  SdlSoundBackend backend_;
  std::vector<std::uint8_t> pcmBytes_, adpcmBytes_;
  std::vector<Voice> voices_;
};

struct DeviceRun {
  LoadedBackend* loaded;
  std::vector<double> callbackMs;
  std::vector<double> callbackCpuMs;
  std::atomic<bool> recording{true};
};

void SDLCALL TimedCallback(void* userdata, SDL_AudioStream* stream, int additional, int) {
  auto* run = static_cast<DeviceRun*>(userdata);
  const auto start = Clock::now();
  const double cpuStart = ThreadCpuMs();
  run->loaded->Backend().FillStream(stream, additional);
  const double cpu = ThreadCpuMs() - cpuStart;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (run->recording && run->callbackMs.size() < run->callbackMs.capacity()) {
    run->callbackMs.push_back(ms);
    run->callbackCpuMs.push_back(cpu);
  }
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(std::ceil(p * values.size())) - 1);
  return values[at];
}

// args: scenario index, GP busy-loop instructions per frame, seconds.
void BM_BackendOnDevice(benchmark::State& state) {
  const Scenario& scenario = kScenarios[state.range(0)];
  const auto busy = static_cast<std::uint32_t>(state.range(1));
  const auto seconds = static_cast<int>(state.range(2));
  for (auto _ : state) {
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES, "512");
    if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
      state.SkipWithError("no SDL audio");
      return;
    }
    {
      LoadedBackend loaded(scenario, busy);
      if (!loaded.Up()) {
        state.SkipWithError("the hardware path did not start");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
      }
      DeviceRun run{&loaded, {}, {}};
      run.callbackMs.reserve(100000);
      run.callbackCpuMs.reserve(100000);
      const SDL_AudioSpec format{SDL_AUDIO_F32LE, 2, 48000};
      SDL_AudioStream* stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &format, TimedCallback, &run);
      SDL_ResumeAudioStreamDevice(stream);
      std::vector<double> updateMs;
      const auto end = Clock::now() + std::chrono::seconds(seconds);
      auto next = Clock::now();
      for (unsigned tick = 0; Clock::now() < end; ++tick) {
        updateMs.push_back(loaded.Tick(tick));
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
      }
      run.recording = false;
      SDL_DestroyAudioStream(stream);
      std::vector<double> cb = run.callbackMs;
      const std::vector<double>& cpu = run.callbackCpuMs;
      state.counters["callbacks"] = static_cast<double>(cb.size());
      state.counters["cb_cpu_max_ms"] = cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end());
      state.counters["cb_cpu_p50_ms"] = Percentile(cpu, 0.5);
      state.counters["cb_cpu_p999_ms"] = Percentile(cpu, 0.999);
      state.counters["cb_max_ms"] = cb.empty() ? 0 : *std::max_element(cb.begin(), cb.end());
      state.counters["cb_p999_ms"] = Percentile(cb, 0.999);
      state.counters["cb_over_period"] =
          static_cast<double>(std::count_if(cb.begin(), cb.end(), [](double ms) { return ms > kPeriodMs; }));
      state.counters["cb_over_half"] =
          static_cast<double>(std::count_if(cb.begin(), cb.end(), [](double ms) { return ms > kPeriodMs / 2; }));
      state.counters["update_max_ms"] = updateMs.empty() ? 0 : *std::max_element(updateMs.begin(), updateMs.end());
      state.counters["period_ms"] = kPeriodMs;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_ResetHint(SDL_HINT_AUDIO_DRIVER);
  }
}
BENCHMARK(BM_BackendOnDevice)
    ->ArgNames({"scenario", "gp_instr", "s"})
    ->Args({0, 30000, 10})
    ->Args({0, 88875, 10})
    ->Args({1, 30000, 10})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The CPU time of each period's rendering (16 blocks) of scenario (a), rendered on this
// thread without a device, with a game tick every other period.
std::vector<double> OfflinePeriods(std::uint32_t busy, unsigned periods) {
  LoadedBackend loaded(kScenarios[0], busy);
  if (!loaded.Up()) return {1e9};
  std::vector<double> ms;
  std::vector<std::int32_t> out;
  for (unsigned p = 0; p < periods; ++p) {
    if (p % 2 == 0) loaded.Tick(p / 2);
    out.clear();
    const double start = ThreadCpuMs();
    loaded.Backend().RenderOffline(16, out);
    ms.push_back(ThreadCpuMs() - start);
  }
  return ms;
}

// One period (16 blocks) rendered on this thread, with a game tick every other period.
void BM_OfflinePeriod(benchmark::State& state) {
  LoadedBackend loaded(kScenarios[state.range(0)], static_cast<std::uint32_t>(state.range(1)));
  if (!loaded.Up()) {
    state.SkipWithError("the hardware path did not start");
    return;
  }
  std::vector<std::int32_t> out;
  unsigned period = 0;
  for (auto _ : state) {
    if (state.range(2) != 0 && period % 2 == 0) {
      state.PauseTiming();
      loaded.Tick(period / 2);
      state.ResumeTiming();
    }
    ++period;
    out.clear();
    loaded.Backend().RenderOffline(16, out);
  }
}
BENCHMARK(BM_OfflinePeriod)
    ->ArgNames({"scenario", "gp_instr", "ticks"})
    ->Args({0, 5, 0})
    ->Args({0, 5, 1})
    ->Args({1, 5, 1})
    ->Args({0, 30000, 1})
    ->Args({0, 88875, 1})
    ->Unit(benchmark::kMicrosecond);

// The largest GP load per frame that keeps scenario (a)'s periods under half their length.
void BM_LargestGpLoadUnderHalfPeriod(benchmark::State& state) {
  for (auto _ : state) {
    std::uint32_t low = 5, high = 300000;
    while (high - low > 4000) {
      const std::uint32_t mid = low + (high - low) / 2;
      if (Percentile(OfflinePeriods(mid, 400), 0.999) < kPeriodMs / 2) {
        low = mid;
      } else {
        high = mid;
      }
    }
    state.counters["largest_gp_instr"] = low;
    const std::vector<double> ms = OfflinePeriods(low, 1000);
    state.counters["p50_ms_at_it"] = Percentile(ms, 0.5);
    state.counters["p999_ms_at_it"] = Percentile(ms, 0.999);
    state.counters["max_ms_at_it"] = *std::max_element(ms.begin(), ms.end());
    // A straight line through the 99.9th percentiles at 5 and at the console's 88,875
    // instructions, where half a period is reached: less at the mercy of one noisy search
    // step on a shared machine.
    constexpr std::uint32_t kConsole = 88875;
    const double idle = Percentile(OfflinePeriods(5, 1000), 0.999);
    const std::vector<double> console = OfflinePeriods(kConsole, 1000);
    const double full = Percentile(console, 0.999);
    state.counters["p50_ms_at_88875"] = Percentile(console, 0.5);
    state.counters["p999_ms_at_88875"] = full;
    state.counters["fitted_gp_instr"] = full > idle ? 5 + (kPeriodMs / 2 - idle) * (kConsole - 5) / (full - idle) : 0;
  }
}
BENCHMARK(BM_LargestGpLoadUnderHalfPeriod)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

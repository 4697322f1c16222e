/*
 * Measures how fast rendered audio frames are produced, for the voice mix and the GP frame
 * together and for each alone. HardwarePath does all the setup in its constructor, outside the
 * timed loops: it builds synthetic images, programs the voices and replays the queue once. After
 * that, Mix() fills mixbins_ and Gp() reads the same storage through pointers_, so a mix has to
 * come first for the GP to have voice output to work on. Each loop iteration is one frame, which
 * makes the iteration rate the frame rate.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/Ds3dModel.h"
#include "audio/VoiceDriver.h"
#include "audio/dsp/GpHost.h"
#include "audio/vp/VpFifo.h"
#include "audio/vp/VpFrontEnd.h"
#include "audio/vp/VpMemoryMap.h"
#include "audio/vp/VpVoiceEngine.h"
#include "tests/fixtures/EffectsImageBuilder.h"
#include "tests/fixtures/XbeBuilder.h"

namespace {

using namespace zov::audio;

// The hardware path of one rendered frame: 64 looping voices (16 of them 3D) programmed
// through the model and the voice driver, mixed by the voice processor, then one GP frame
// whose effects copy mixbins 0-5 to the channels, delay mixbin 10 and run a busy loop of
// `busy` instructions.
class HardwarePath {
 public:
  explicit HardwarePath(std::uint32_t busy) : driver_(queue_, map_, model_) {
    const std::vector<std::uint8_t> xbe = zov::fixtures::XbeBuilder().PlaceSoundParts().Build();
    Ds3dModel::LoadXbeTables(tables_, xbe);
    zov::fixtures::EffectsImageBuilder image;
    image.AddEffect(zov::fixtures::MixbinsToChannelsEffect(136));
    image.AddEffect(zov::fixtures::DelayEffect(image.NextStateX()));
    image.AddEffect(zov::fixtures::BusyEffect(busy));
    std::string error;
    ok_ = host_.Load(image.Build(), xbe, error);
    host_.Gp().SetSkipIdleEffects(true);
    driver_.SetUpMixbinHeadroom();

    // Filled before the voices start because each is given its data pointer; 22050 samples of two
    // bytes make the 44100 passed with it.
    pcm_.resize(22050);
    for (std::size_t s = 0; s < pcm_.size(); ++s) pcm_[s] = static_cast<std::int16_t>(12000 * std::sin(s * 0.013));
    for (unsigned i = 0; i < 64; ++i) {
      const bool is3d = i < 16;
      // The rate runs from 22050 for voice 0 to 53550 for voice 63, so no two voices share one.
      const std::uint32_t id = model_.CreateVoice(is3d ? 0x60110 : 0x100, 1, 22050 + 500 * i);
      model_.ActivateVoice(id);
      // Places the 3D voices 0.4 radians apart on a circle of radius 10; the last stands at 6.0
      // radians, just short of a full turn.
      if (is3d) model_.SetPosition(id, std::sin(i * 0.4f) * 10, 0, std::cos(i * 0.4f) * 10, false);
      driver_.PlayBufferVoice(id, {1, 1, 16, static_cast<std::uint8_t>(is3d), pcm_.data(), 44100}, true,
                              *model_.GetVoiceRegisters(id));
    }
    queue_.ReplayInto(front_);
    // Matches the mixbin-major layout MixFrame writes: mixbin 10 starts at sample 320. The
    // pointers hold only while mixbins_ is not resized.
    for (unsigned b = 0; b < 32; ++b) pointers_[b] = mixbins_.data() + 32 * b;
  }
  bool Ok() const { return ok_; }
  void Mix() { engine_.MixFrame(mixbins_.data()); }
  bool Gp() { return host_.RunFrame(pointers_, rows_); }
  std::uint64_t Instructions() { return host_.Gp().Core()->InstructionCount(); }
  void SetTranslation(bool enabled) { host_.Gp().Core()->SetTranslation(enabled); }

 private:
  XbeAudioTables tables_;
  Ds3dModel model_{&tables_};
  vp::VpFifo queue_;
  vp::VpFrontEnd front_;
  vp::VpMemoryMap map_;
  // Members are built in declaration order, so front_ and map_ exist before the engine that refers
  // to them and outlive it.
  vp::VpVoiceEngine engine_{front_, map_};
  VoiceDriver driver_;
  dsp::GpHost host_;
  bool ok_ = false;
  std::vector<std::int16_t> pcm_;
  std::vector<std::int32_t> mixbins_ = std::vector<std::int32_t>(32 * 32);
  const std::int32_t* pointers_[32] = {};
  std::int32_t rows_[9 * 32] = {};
};

void BM_MixAndGpFrame(benchmark::State& state) {
  HardwarePath path(static_cast<std::uint32_t>(state.range(0)));
  if (!path.Ok()) {
    state.SkipWithError("the synthetic images did not load");
    return;
  }
  // Read after the setup, so that only instructions run by the loop enter the per-frame average.
  const std::uint64_t before = path.Instructions();
  for (auto _ : state) {
    path.Mix();
    if (!path.Gp()) state.SkipWithError("GP frame failed");
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["dsp_instr_per_frame"] =
      static_cast<double>(path.Instructions() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MixAndGpFrame)->Arg(30000)->Arg(88875)->Unit(benchmark::kMicrosecond);

// The two halves apart, to see where a frame's time goes.
void BM_MixFrameOnly(benchmark::State& state) {
  // The busy length does not affect this result, since the loop never runs a GP frame.
  HardwarePath path(1000);
  for (auto _ : state) path.Mix();
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixFrameOnly)->Unit(benchmark::kMicrosecond);

// Second argument: loop bodies translated to host machine code (1) or compiled only (0).
void BM_GpFrameOnly(benchmark::State& state) {
  HardwarePath path(static_cast<std::uint32_t>(state.range(0)));
  path.SetTranslation(state.range(1) != 0);
  // One untimed mix fills the mixbins, and every timed GP frame then gets the same samples.
  path.Mix();
  for (auto _ : state) {
    if (!path.Gp()) state.SkipWithError("GP frame failed");
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// The 5-instruction case shows the cost of a frame with almost no busy loop, and the two 88875
// cases differ only in translation.
BENCHMARK(BM_GpFrameOnly)
    ->ArgNames({"gp_instr", "translated"})
    ->Args({5, 1})
    ->Args({30000, 1})
    ->Args({88875, 1})
    ->Args({88875, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

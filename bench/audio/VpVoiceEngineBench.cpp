/*
 * Measures how fast VpVoiceEngine mixes whole frames for two fixed sets of voices. Load
 * synthesises 16 sounds, each as PCM and as ADPCM, makes them reachable through VpMemoryMap and
 * page writes to VpFrontEnd, then programs every voice by register writes to that same front end.
 * Run then calls Mix once per iteration, so all of the setup stays outside the timed loop.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/vp/VpFrontEnd.h"
#include "audio/vp/VpMemoryMap.h"
#include "audio/vp/VpVoiceEngine.h"
#include "tests/fixtures/AdpcmEncoder.h"

namespace {

using zov::audio::vp::VpFrontEnd;
using zov::audio::vp::VpMemoryMap;
using zov::audio::vp::VpVoiceEngine;

// A voice processor loaded with looping buffer voices, programmed the way the voice driver
// does it: sample data behind SGE pages, one HRIR entry per 3D voice.
class Load {
 public:
  Load(unsigned voices, unsigned voices_3d, bool half_adpcm) : engine_(std::make_unique<VpVoiceEngine>(*fe_, map_)) {
    constexpr unsigned kSounds = 16, kSamples = 22050;
    for (unsigned i = 0; i < kSounds; ++i) {
      std::vector<std::int16_t> pcm(kSamples);
      for (unsigned s = 0; s < kSamples; ++s) {
        // The two sines peak at 12000 + 3000 = 15000 at most, so the cast to 16 bits cannot
        // overflow.
        pcm[s] = static_cast<std::int16_t>(12000 * std::sin(s * (0.01 + 0.004 * i)) + 3000 * std::sin(s * 0.37));
      }
      pcm_.push_back(Place(std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(pcm.data()),
                                                     reinterpret_cast<const std::uint8_t*>(pcm.data() + kSamples))));
      adpcm_.push_back(Place(zov::fixtures::AdpcmEncoder(1).Encode(pcm)));
    }
    for (unsigned i = 0; i < voices; ++i) {
      const bool is_3d = i < voices_3d;
      // 3D voices take numbers from 0 up and the others from 64 to 255, so mixing both kinds needs
      // voices_3d to be at most 64 or numbers collide. With 64 voices, 16 of them 3D, voice i = 16
      // becomes 64 and i = 63 becomes 111.
      const unsigned v = is_3d ? i : 64 + (i - voices_3d) % 192;
      // With half_adpcm the odd voices are ADPCM and the even ones PCM; without it every voice is
      // ADPCM.
      const bool adpcm = half_adpcm ? (i & 1) : true;
      const unsigned sound = i % kSounds;
      // The writes from 0x300 up carry no voice number, so this one has to come before them.
      fe_->Write(0x2F8, v);
      // 11 + i % 20 stays within 11 to 30, which fits the five bits below the field at bit 26.
      fe_->Write(0x300, (i % 6) | 1u << 5 | 2u << 10 | 3u << 16 | (11 + i % 20) << 21 | 12u << 26);
      fe_->Write(0x304, (adpcm ? 2u << 30 : 1u << 30) | 1u << 25 | 4u | 5u << 5);
      fe_->Write(0x360, 0x0801001Fu + (i << 4));
      fe_->Write(0x364, 0x0C020034u);
      fe_->Write(0x368, 0x0F000FFFu);
      // The signed value runs from -4700 to 1411. Going through uint16_t keeps the sign from
      // spreading before the shift: for i = 0, -4700 is 0xEDA4 and the register gets 0xEDA40000.
      fe_->Write(0x37C, static_cast<std::uint32_t>(static_cast<std::uint16_t>(-4700 + 97 * static_cast<int>(i % 64))) << 16);
      fe_->Write(0x3A0, adpcm ? adpcm_[sound] : pcm_[sound]);
      fe_->Write(0x3A4, 1000);
      fe_->Write(0x3DC, kSamples - 64 - 1);
      if (is_3d) {
        fe_->Write(0x318, 3u << 16);
        fe_->Write(0x378, 0x20001000u + i);
        fe_->Write(0x160, 2 * v);
        for (unsigned k = 0; k < 16; ++k) fe_->Write(0x400 + 4 * k, 0x85307F20u + 0x01030507u * k);
        fe_->Write(0x31C, 2 * v);
      }
      fe_->Write(0x124, v);
      fe_->Write(0x140, v);
    }
  }

  void Mix() { engine_->MixFrame(out_.data()); }
  const std::int32_t* Out() const { return out_.data(); }

 private:
  // Maps a block behind fresh SGE pages and returns its byte offset in the SGE space.
  std::uint32_t Place(std::vector<std::uint8_t> bytes) {
    // map_ is given a bare pointer to these bytes, so data_ keeps each block alive and in place
    // while later blocks are added.
    data_.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(bytes)));
    const std::vector<std::uint8_t>& b = *data_.back();
    const std::uint32_t guest = map_.Map(b.data(), static_cast<std::uint32_t>(b.size()), 0);
    const std::uint32_t first = next_page_;
    // A partly filled last page still gets an entry. The first PCM block has 44100 bytes, so it
    // takes 11 pages, 1 to 11, and its offset is 0x1000; the next block starts at page 12, offset
    // 0xC000.
    for (std::uint32_t at = 0; at < b.size(); at += 4096) {
      fe_->Write(0x804, next_page_++);
      fe_->Write(0x808, guest + at);
    }
    return first << 12;
  }

  // Declared before engine_, as is map_, because members are built in this order and the engine is
  // constructed from both.
  std::unique_ptr<VpFrontEnd> fe_ = std::make_unique<VpFrontEnd>();
  VpMemoryMap map_;
  std::unique_ptr<VpVoiceEngine> engine_;
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> data_;
  std::vector<std::uint32_t> pcm_, adpcm_;
  std::uint32_t next_page_ = 1;
  std::vector<std::int32_t> out_ = std::vector<std::int32_t>(1024);
};

void Run(benchmark::State& state, Load& load) {
  for (auto _ : state) {
    load.Mix();
    benchmark::DoNotOptimize(load.Out());
  }
  // kIsRate divides by the elapsed time, so 3000 frames in a second show as 2.0 in x_real_time.
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The hardware mixes 1500 frames per second.
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(state.iterations()) / 1500.0, benchmark::Counter::kIsRate);
}

// A typical game load: 64 voices, 16 of them 3D, half ADPCM, all pitched.
void BM_VpMixTypical(benchmark::State& state) {
  Load load(64, 16, true);
  Run(state, load);
}
BENCHMARK(BM_VpMixTypical);

// The worst case: all 256 voices 3D (HRIR and one-pole filter), half ADPCM, all pitched.
void BM_VpMixWorst(benchmark::State& state) {
  Load load(256, 256, true);
  Run(state, load);
}
BENCHMARK(BM_VpMixWorst);

}  // namespace

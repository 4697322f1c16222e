// 640x480 decode plus YUY2 output of a fixture clip: an intra frame, then predicted frames
// with motion, half-pel and filtered prediction, skipped macroblocks and coded residuals of
// every transform. One frame per iteration; allocations per frame are reported.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/AllocationCounter.h"
#include "movies/xmv/XmvVideoCodec.h"
#include "tests/fixtures/XmvCodecSection.h"
#include "tests/fixtures/XmvFrameWriter.h"

namespace {

using namespace zov::fixtures;

// Encodes a short clip with the fixture writer before timing starts, then decodes it frame by
// frame in a loop. Clip produces one intra frame and 15 predicted ones, and the benchmark passes
// each through decode, swap and YUY2 output on a single codec. Frames depend on the picture before
// them, so they are fed in the order they were written. Writer and codec must be given the same
// dimensions, parameters and codec section.
constexpr std::uint32_t kWidth = 640, kHeight = 480;
constexpr std::uint32_t kParameters = (1 << 6) | 1 | 4 | 16;

std::vector<std::vector<std::uint8_t>> Clip(const XmvCodecSection& section) {
  XmvFrameWriter writer(section, kWidth, kHeight, kParameters);
  // The fixed seed makes the clip the same on every run. The raw generator output is used with a
  // modulo, because the standard's distributions may differ between libraries.
  std::mt19937 rng(5);
  // Macroblocks are 16 pixels square, so a frame has 40 x 30 = 1200 of them.
  const std::uint32_t cols = kWidth / 16, rows = kHeight / 16;
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<XmvMacroblock> intra(cols * rows);
  for (auto& mb : intra)
    for (int b = 0; b < 6; ++b) {
      // Gives a value from 40 to 199; about half of the blocks also get coefficients.
      mb.blocks[b].dc = 40 + static_cast<int>(rng() % 160);
      if (rng() % 2 == 0) mb.blocks[b].codes = {{0, 2, false, 0}, {1, -1, false, 0}, {3, 1, true, 0}};
    }
  frames.push_back(writer.Intra({}, intra));
  for (int f = 0; f < 15; ++f) {
    std::vector<XmvMacroblock> mbs(cols * rows);
    for (auto& mb : mbs) {
      // About one macroblock in ten is skipped and carries neither motion nor residual.
      const unsigned pick = rng() % 10;
      if (pick == 0) {
        mb.kind = XmvMacroblock::kSkipped;
        continue;
      }
      mb.kind = XmvMacroblock::kInter;
      // The cast comes before the subtraction because the generator is unsigned: a 0 must become
      // -2, not wrap to a huge value. The range is -2 to 2.
      mb.motionDx = static_cast<int>(rng() % 5) - 2;
      mb.motionDy = static_cast<int>(rng() % 5) - 2;
      mb.transformMode = 3;
      for (int b = 0; b < 6; ++b) {
        // About a third of the blocks carry a residual. Type 0 fills the block's own code list,
        // and the other types fill just one of the two halves, picked at random.
        if (rng() % 3 != 0) continue;
        mb.blocks[b].type = static_cast<int>(rng() % 3);
        if (mb.blocks[b].type == 0)
          mb.blocks[b].codes = {{0, 1, false, 0}, {2, -1, true, 0}};
        else
          mb.blocks[b].halves[rng() % 2] = {{1, 1, true, 0}};
      }
    }
    XmvFrameWriter::PredictedOptions options;
    options.skipMode = 1;
    frames.push_back(writer.Predicted(options, mbs));
  }
  return frames;
}

void BM_XmvDecode640x480(benchmark::State& state) {
  const XmvCodecSection fixture;
  // Handed to the codec by address, so it is kept as a local that outlives the codec.
  const std::vector<std::uint8_t> section = fixture.Copy();
  const std::vector<std::vector<std::uint8_t>> clip = Clip(fixture);
  xmv::XmvVideoCodec codec;
  codec.Init(&section, kWidth, kHeight, 0);
  codec.SetParameters(kParameters);
  // YUY2 takes two bytes per pixel, so a row is 1280 bytes and the surface 614,400.
  std::vector<std::uint8_t> surface(kWidth * 2 * kHeight);
  std::size_t next = 0;
  std::size_t bytes = 0;
  const long long allocations = zov::bench::AllocationCount();
  for (auto _ : state) {
    const std::vector<std::uint8_t>& frame = clip[next];
    codec.DecodeFrame(frame.data(), static_cast<std::uint32_t>(frame.size()));
    codec.Swap();
    codec.ToYuy2(surface.data(), kWidth * 2);
    benchmark::DoNotOptimize(surface.data());
    bytes += frame.size();
    // With 16 frames, index 15 is followed by 1. Long runs therefore measure predicted frames
    // almost alone.
    next = next + 1 == clip.size() ? 1 : next + 1;  // the intra frame once, then the predicted ones
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocs/frame"] =
      static_cast<double>(zov::bench::AllocationCount() - allocations) / static_cast<double>(state.iterations());
  state.counters["bytes/frame"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_XmvDecode640x480);

}  // namespace

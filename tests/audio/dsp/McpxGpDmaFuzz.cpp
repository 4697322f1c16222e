// Runs the GP's DMA engine over arbitrary descriptor lists: the effects code of the player's
// game copy programs it. Input: 24-bit little-endian words; word 0 is the descriptor pointer,
// word 1 the control action, the rest fill X:0x200 on and scratch from byte 0x20000 on.

#include <cstdint>
#include <string>
#include <vector>

#include "audio/dsp/GpHost.h"
#include "tests/fixtures/EffectsImageBuilder.h"
#include "tests/fixtures/XbeBuilder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::uint8_t> image = [] {
    zov::fixtures::EffectsImageBuilder b;
    b.AddEffect(zov::fixtures::MixbinsToChannelsEffect(136));
    return b.Build();
  }();
  static const std::vector<std::uint8_t> xbe = zov::fixtures::XbeBuilder().PlaceSoundParts().Build();
  const size_t words = size / 3;
  if (words < 2) return 0;
  auto word = [&](size_t i) { return data[3 * i] | data[3 * i + 1] << 8 | uint32_t{data[3 * i + 2]} << 16; };
  zov::audio::dsp::GpHost host;
  std::string error;
  if (!host.Load(image, xbe, error)) __builtin_trap();
  zov::audio::dsp::McpxGp& gp = host.Gp();
  for (size_t i = 2; i < words && i < 2 + 0x600; ++i) {
    gp.Core()->WriteMemory(zov::audio::dsp::Dsp56300::kSpaceX, 0x200 + static_cast<uint32_t>(i - 2), word(i));
    gp.SetScratchWord(0x20000 + 4 * (i - 2), word(i));
  }
  gp.Write(0xFFFFD4, word(0));
  gp.Write(0xFFFFD6, word(1));
  gp.Write(0xFFFFD6, 1);
  return 0;
}

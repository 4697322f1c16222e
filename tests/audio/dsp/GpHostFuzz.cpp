// Loads arbitrary effects images and default.xbe files: both come from the player's game
// copy. The first byte picks the file under test: even, the rest is the effects image (with
// a synthetic default.xbe beside it); odd, the rest is default.xbe (with a synthetic image).

#include <cstdint>
#include <string>
#include <vector>

#include "audio/dsp/GpHost.h"
#include "tests/fixtures/EffectsImageBuilder.h"
#include "tests/fixtures/XbeBuilder.h"

namespace {

const std::vector<std::uint8_t>& GoodImage() {
  static const std::vector<std::uint8_t> image = [] {
    zov::fixtures::EffectsImageBuilder b;
    b.AddEffect(zov::fixtures::MixbinsToChannelsEffect(136));
    b.AddEffect(zov::fixtures::DelayEffect(b.NextStateX()));
    return b.Build();
  }();
  return image;
}

const std::vector<std::uint8_t>& GoodXbe() {
  static const std::vector<std::uint8_t> xbe = zov::fixtures::XbeBuilder().PlaceSoundParts().Build();
  return xbe;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<std::uint8_t> input(data + 1, data + size);
  const bool xbeUnderTest = data[0] & 1;
  const std::vector<std::uint8_t>& image = xbeUnderTest ? GoodImage() : input;
  const std::vector<std::uint8_t>& xbe = xbeUnderTest ? input : GoodXbe();
  zov::audio::dsp::GpHost host;
  std::string error;
  if (host.LoadImages(image, xbe, error)) {
    // Every record the loader kept lies inside the image it holds.
    for (const auto& e : host.Effects()) {
      if (std::uint64_t{e.StateStart()} + e.StateSize() > host.Image().size()) __builtin_trap();
    }
  } else if (error.empty()) {
    __builtin_trap();
  }
  zov::audio::dsp::EpPcmState ep;
  zov::audio::dsp::FindEpPcmModules(ep, xbe, error);
  return 0;
}

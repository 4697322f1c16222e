#pragma once
#include <cstdint>

namespace zov::audio {

// One mixbin of a voice and its attenuation in hundredths of a decibel.
struct MixBinVolume {
  std::uint32_t mixbin = 0;
  std::int32_t volume = 0;
};

}  // namespace zov::audio

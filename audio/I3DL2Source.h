#pragma once
#include <cstdint>

namespace zov::audio {

// A 3D voice's I3DL2 source block (36 bytes in the game's layout): its reverb send, levels
// in hundredths of a decibel.
struct I3DL2Source {
  std::int32_t direct = 0;
  std::int32_t directHF = 0;
  std::int32_t room = 0;
  std::int32_t roomHF = 0;
  float roomRolloffFactor = 0.0f;
  std::int32_t obstruction = 0;
  float obstructionLFRatio = 0.0f;
  std::int32_t occlusion = 0;
  float occlusionLFRatio = 0.25f;
};

}  // namespace zov::audio

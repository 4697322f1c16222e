#pragma once
#include <string>
#include <vector>

#include "effects/EffectDefs.h"

namespace zov::game {

struct RippleCalls {
  std::vector<std::string> createdTextures;
  std::vector<ni::NiPoint3> spawned;
};
RippleCalls& Ripples();

}  // namespace zov::game

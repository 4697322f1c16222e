// The ripples belong to the effects; the character tests count what the characters ask of
// them.
#include "tests/characters/RippleStandIn.h"

#include "world/DefLibrary.h"
#include "world/LevelData.h"

namespace zov::game {

RippleCalls& Ripples() {
  static RippleCalls calls;
  return calls;
}

RippleDef* CreateRippleDef(LevelData& level, const char* name, const char* textureName, float) {
  Ripples().createdTextures.push_back(textureName);
  if (level.Defs == nullptr) return nullptr;
  return static_cast<RippleDef*>(level.Defs->Add(std::make_unique<RippleDef>(name)));
}

GameObject* RippleDef::SpawnRipple(LevelData&, Owner*, const ni::NiPoint3& position, const ni::NiMatrix3&, float,
                                   float, float, float, float, float) {
  Ripples().spawned.push_back(position);
  return nullptr;
}

}  // namespace zov::game

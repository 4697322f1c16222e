#pragma once
#include <cstdint>

#include "scene/NiNode.h"
#include "scene/NiPointer.h"
#include "world/GameObject.h"

namespace zov::game {

class FlareDef;

// A muzzle flash: drawn in exactly one frame, deleted at the next tick.
class Flare : public GameObject {
 public:
  Flare(LevelData* level, FlareDef* def);
  ~Flare() override;

  // Turns the flare along the direction with a random roll and clones the effect node
  // under it (nothing when the definition has none).
  void Init() override;
  bool Update() override;
  bool PostUpdate() override;

  float Size;
  std::uint8_t Shown = 0;
  ni::NiPoint3 Direction;
  ni::NiPointer<ni::NiNode> FlareNode;
};

}  // namespace zov::game

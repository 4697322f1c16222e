#pragma once
#include <cstdint>

#include "scene/NiBillboardNode.h"
#include "scene/NiGeometry.h"
#include "scene/NiPointer.h"
#include "scene/NiRenderStateProperties.h"
#include "world/GameObject.h"

namespace zov::game {

// The icon of the health or ammo the player took on a stage: it rises above the player's
// head, pulses and fades out in about a second. Built by RechargeEffectDef::SpawnAtPlayer.
class RechargeEffect : public GameObject {
 public:
  using GameObject::GameObject;
  ~RechargeEffect() override;

  // Not used: the spawner builds the effect.
  void Init() override {}
  // Ends (false) once the age passes 2; the age runs at twice the tick rate.
  bool Update() override;
  // Follows the player, climbs 3 units per age second, fades and pulses.
  bool PostUpdate() override;
  // The quad of the kind's texture under a camera-facing node.
  void Build(int kind);

  ni::NiPointer<ni::NiTriShape> quad;
  ni::NiPointer<ni::NiMaterialProperty> material;
  ni::NiPointer<ni::NiAlphaProperty> alpha;
  ni::NiPointer<ni::NiBillboardNode> billboard;
  std::int32_t kind = 0;
  ni::NiPoint3 spawnPoint;  // the player's position at the spawn
};

}  // namespace zov::game

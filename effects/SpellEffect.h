#pragma once
#include <cstdint>

#include "effects/EffectInstance.h"
#include "scene/NiNode.h"
#include "scene/NiPointer.h"

namespace zov::game {

class EmitterDef;
class SpellDef;

// Two emitters whose particles are born at two moving, lit nodes, for five seconds. The
// emitters are level objects of their own and run on after the spell ends.
class SpellEffect : public EffectInstance {
 public:
  SpellEffect(LevelData* level, SpellDef* def, const ni::NiPoint3& first, const ni::NiPoint3& second);
  ~SpellEffect() override;

  void Init() override;
  bool Update() override;

  float Time = 0.0f;
  ni::NiPoint3 SlotPositions[2];
  ni::NiPointer<ni::NiNode> SlotNodes[2];
  GameObject* SlotEmitters[2] = {nullptr, nullptr};  // owned by the level
  EmitterDef* SlotDefs[2] = {nullptr, nullptr};
  std::int32_t SlotModes[2] = {0, 0};
};

}  // namespace zov::game

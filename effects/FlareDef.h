#pragma once
#include "scene/NiAVObject.h"
#include "scene/NiPointer.h"
#include "world/Def.h"

namespace zov::game {

// A weapon's muzzle flash: a template node shown for one frame along the firing direction.
class FlareDef : public Def {
 public:
  using Def::Def;
  ~FlareDef() override;
  std::string_view GetTypeName() const override { return "FlareDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Effect, flags); }
  const char* GetCategory() const override { return "EffectDef"; }
  GameObject* SpawnEffect(LevelData& level, const ni::NiPoint3& position, const ni::NiPoint3& direction) override;

  float PresetSize = 0.1f;
  float LiveSize = 0.1f;  // taken by the next flare, then reset from the preset
  ni::NiPointer<ni::NiAVObject> EffectNode;  // may be null
};

}  // namespace zov::game

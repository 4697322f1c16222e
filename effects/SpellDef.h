#pragma once
#include <cstdint>

#include "world/Def.h"

namespace zov::game {

class EmitterDef;

// A spell show of two emitters whose birth points ride on moving nodes.
class SpellDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "SpellDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Effect, flags); }
  const char* GetCategory() const override { return "EffectDef"; }
  // `second` is the second slot's point (callers passing a direction place it there).
  GameObject* SpawnEffect(LevelData& level, const ni::NiPoint3& first, const ni::NiPoint3& second) override;

  EmitterDef* Emitters[2] = {nullptr, nullptr};  // not owned
  std::int32_t Modes[2] = {0, 0};                // 1 helix, 2 straight rise, other still
};

}  // namespace zov::game

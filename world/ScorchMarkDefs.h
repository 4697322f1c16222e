#pragma once
#include "scene/NiSourceTexture.h"
#include "world/Def.h"

namespace zov::game {

// The scorch mark that explosions leave; built in for every level as "Scorch_Mark".
class ScorchMarkDef : public Def {
 public:
  using Def::Def;
  ~ScorchMarkDef() override;
  std::string_view GetTypeName() const override { return "ScorchMarkDef"; }

  static constexpr float MarkParameters[2] = {0.3f, 0.3f};  // read by the mark effect
  ni::NiPointer<ni::NiSourceTexture> Texture;
};

// Makes the marks of the level's mark effect; built in as "SMarkFactory".
class SMarkFactoryDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "SMarkFactoryDef"; }
  bool IsKind(int flags) const override { return MaskHolds(0x20, flags); }
  const char* GetCategory() const override { return "EffectDef"; }

  ScorchMarkDef* MarkDef = nullptr;  // the library owns both
};

}  // namespace zov::game

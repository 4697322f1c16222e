#pragma once
#include <cstdint>
#include <memory>

#include "world/Def.h"

namespace zov::game {

// A loose rigid body, box or sphere; "DebrisDef::" nodes.
class DebrisDef : public MoveableDef {
 public:
  using MoveableDef::MoveableDef;
  ~DebrisDef() override;
  std::string_view GetTypeName() const override { return "DebrisDef"; }
  const char* GetCategory() const override { return "DebrisDef"; }
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;

  std::int32_t Shape = 0;  // 1 box, 2 sphere
  float Size[3] = {0.0f, 0.0f, 0.0f};  // half extents, or the radius then 0, 0
  float Mass = 0.0f;
  ni::NiPointer<ni::NiNode> Model;
};

std::unique_ptr<DebrisDef> ReadDebrisDef(ni::NiNode* node);

}  // namespace zov::game

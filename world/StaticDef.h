#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "world/Def.h"

namespace zov::game {

struct LevelServices;
class RippleDef;

// A crate or other prop that stands still or reacts as a rigid box; "StaticDef::" nodes.
class StaticDef : public Def {
 public:
  using Def::Def;
  ~StaticDef() override;
  std::string_view GetTypeName() const override { return "StaticDef"; }
  bool IsKind(int flags) const override { return MaskHolds(0x1000, flags); }
  const char* GetCategory() const override { return "StaticDef"; }
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;

  std::int32_t IsPolygon = 0;  // 0 box, 1 the model's own triangles
  float BoxHalfExtents[3] = {0.0f, 0.0f, 0.0f};
  float BoxCenter[3] = {0.0f, 0.0f, 0.0f};  // relative to the object
  bool Animated = false;
  std::uint8_t CollisionCode = 0;
  ni::NiPointer<ni::NiNode> Model;
  std::uint32_t IdleSound = 0;
  std::vector<std::uint32_t> JumpSounds;
  bool PhysicsOn = false;
  float PhysicsParameters[8] = {0.2f, 10.0f, 60.0f, 10.0f, 0.2f, 5.0f, 0.5f, 10.0f};
  bool HasPhysicsParameters = false;
  RippleDef* Ripple = nullptr;  // set by a script for floating statics; owned by the library
};

std::unique_ptr<StaticDef> ReadStaticDef(ni::NiNode* node, const LevelServices* services);

}  // namespace zov::game

#pragma once
#include <cstdint>
#include <memory>

#include "scene/NiGeometryData.h"
#include "scene/NiPointer.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiTexturingProperty.h"
#include "world/Def.h"

namespace zov::game {

// One sprite class of a fire: flames (0) or smoke (1).
struct FireLayer {
  std::int32_t count = 0;
  float lifetimeA = 1.0f;
  float lifetimeB = 0.0f;
  float scaleBirth = 1.0f;
  float scaleDeath = 0.0f;
  float alphaBirth = 0.0f;
  float alphaDeath = 1.0f;
  float rise = 0.0f;
  float spread = 0.0f;
  float spin = 3.1415927f;
};

// The look of a fire: its two sprite classes and the geometry and properties they share.
class FireDef : public Def {
 public:
  using Def::Def;
  ~FireDef() override;
  static std::unique_ptr<FireDef> Create();

  std::string_view GetTypeName() const override { return "FireDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Fire, flags); }
  const char* GetCategory() const override { return "EffectDef"; }

  // A Fire at the position, owned by the owner (the level when null); the rotation is
  // not used.
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;

  // The default layers, the flame quad and the shared properties; textures from the level.
  void SetUp(LevelData* level);

  FireLayer Layers[2];
  ni::NiPointer<ni::NiTriShapeData> FlameQuad;
  ni::NiPointer<ni::NiAlphaProperty> AdditiveAlpha;
  ni::NiPointer<ni::NiAlphaProperty> NormalAlpha;
  ni::NiPointer<ni::NiTexturingProperty> FlameTexture;
  ni::NiPointer<ni::NiTexturingProperty> SmokeTexture;
  ni::NiPointer<ni::NiVertexColorProperty> VertexColor;
  ni::NiPointer<ni::NiZBufferProperty> ZBuffer;
};

class FireCircleDef : public FireDef {
 public:
  using FireDef::FireDef;
  std::string_view GetTypeName() const override { return "FireCircleDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::FireCircle, flags); }

  // A FireCircle at the position, owned by the owner (the level when null); rotation and
  // name are not used.
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;

  // SetUp, then the fire-circle flame look without smoke.
  void SetUpDefaults(LevelData* level);

  float Radius = 3.0f;
  float FlameLife = 1.0f;  // seconds
  std::int32_t FlamesPerColumn = 16;
};

}  // namespace zov::game

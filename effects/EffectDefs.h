#pragma once
// The definitions of the template-scene effects (impacts, splashes, shock waves), ripples,
// liquids and the recharge, respawn and charge-up effects.
#include <cstdint>

#include "scene/NiMath.h"
#include "scene/NiNode.h"
#include "scene/NiPointer.h"
#include "scene/NiSourceTexture.h"
#include "world/Def.h"

namespace zov::ni {
class NiGeometry;
}

namespace zov::game {

// A one-shot show of an animated template node. Scene time = speed * age; the impact
// ends (or holds) when it passes the duration.
class ImpactDef : public Def {
 public:
  using Def::Def;
  ~ImpactDef() override;
  std::string_view GetTypeName() const override { return "ImpactDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Impact, flags); }
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;
  // An impact that faces the camera, rolled by a random angle.
  GameObject* SpawnRandomRoll(LevelData& level, Owner* owner, const ni::NiPoint3& position, const char* instanceName);

  ni::NiPointer<ni::NiNode> Scene;
  float Speed = 1.0f;     // scene seconds per second of age
  float Duration = 0.0f;  // scene seconds
  float StartAge = 0.0f;
  std::uint8_t Flag = 0;  // kept from the table; nothing reads it
};

class SplashDef : public Def {
 public:
  using Def::Def;
  ~SplashDef() override;
  std::string_view GetTypeName() const override { return "SplashDef"; }
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;

  ni::NiPointer<ni::NiNode> Scene;
  float Speed = 1.0f;
  float Duration = 0.0f;
};

// Its spawn is not carried out: it reports that and spawns nothing.
class ShockwaveDef : public Def {
 public:
  using Def::Def;
  ~ShockwaveDef() override;
  std::string_view GetTypeName() const override { return "ShockwaveDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Shockwave, flags); }
  GameObject* SpawnEffect(LevelData& level, const ni::NiPoint3& position, const ni::NiPoint3& direction) override;

  ni::NiPointer<ni::NiNode> Scene;
  float Values[2] = {0.0f, 0.0f};
};

class RippleDef : public Def {
 public:
  using Def::Def;
  ~RippleDef() override;
  std::string_view GetTypeName() const override { return "RippleDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Ripple, flags); }

  // A ripple at the position raised by the height offset (FLT_MAX: the definition's),
  // growing from the start to the final half sizes; null without a texture.
  GameObject* SpawnRipple(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                          float peak, float startX, float startZ, float finalX, float finalZ, float heightOffset);

  ni::NiPointer<ni::NiSourceTexture> Texture;
  float HeightOffset = 0.0f;
  float Rate = 0.3f;
  ni::NiColor Colour{1.0f, 1.0f, 1.0f};
  std::uint8_t Blend = 0;
};

class LiquidDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "LiquidDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Liquid, flags); }

  // A Liquid on the surface, owned by the owner; its set-up may fail (see Liquid::Init).
  GameObject* CreateLiquid(LevelData& level, Owner* owner, ni::NiGeometry* surface, float flowX,
                           float flowZ, float waveHeight);

  // 0 lava, 1 slime, 2 water, 3 oil, 4 swamp, 5 sand, 6 alien, 7 the lava creature.
  std::int32_t Kind = 0;
};

class RechargeEffectDef : public Def {
 public:
  using Def::Def;
  ~RechargeEffectDef() override;
  std::string_view GetTypeName() const override { return "RechargeEffectDef"; }

  // The recharge icon of the kind (0-5) 12 units above the level's player; null when the
  // kind has no texture or is out of range.
  GameObject* SpawnAtPlayer(LevelData& level, Owner* owner, const char* instanceName, int kind);

  // Health 25, 50, 100, then ammo 25, 50, 100.
  ni::NiPointer<ni::NiSourceTexture> Textures[6];
};

class RespawnEffectDef : public Def {
 public:
  using Def::Def;
  ~RespawnEffectDef() override;
  std::string_view GetTypeName() const override { return "RespawnEffectDef"; }
  // The two glows that hide the player while it respawns at the point; null without the
  // texture.
  GameObject* CreateRespawnEffect(LevelData& level, Owner* owner, const ni::NiPoint3& point, const char* instanceName);

  ni::NiPointer<ni::NiSourceTexture> Texture;
};

class ChargeUpEffectDef : public Def {
 public:
  using Def::Def;
  ~ChargeUpEffectDef() override;
  std::string_view GetTypeName() const override { return "ChargeUpEffectDef"; }
  using Def::Spawn;
  // The icon that flies from the point to the HUD's slot of the charge level (1 to 4; held
  // to that range); null unless both textures are there.
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& point, int chargeLevel,
                    const char* instanceName);

  ni::NiPointer<ni::NiSourceTexture> Textures[2];
  ni::NiPoint3 SpawnPoint;
  std::uint8_t Slot = 0;
};

}  // namespace zov::game

#pragma once
#include <cstdint>
#include <memory>

#include "scene/NiAVObject.h"
#include "scene/NiPointer.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"
#include "world/Def.h"
#include "world/DefLibrary.h"

namespace zov::game {

class Character;
class EmitterDef;
class RippleDef;

// A shot: its scene, flight, blast rings and effects. The projectile objects build on it.
class ProjectileDef : public Def {
 public:
  using Def::Def;
  ~ProjectileDef() override;
  std::string_view GetTypeName() const override { return "ProjectileDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Projectile, flags); }

  // Scene and flight from a record of nine words, all floats but r[1], whose low byte is
  // the explode-on-contact flag: speed r0, restitution r2, lifetime r3, gravity r4, blast
  // radius r5 (rings at 0.3, 0.6 and 1 of it) with damages r6, r7, r8.
  void Configure(ni::NiAVObject* scene, const std::uint32_t record[9]);
  // A Projectile with the blast mode (0 ground, 1 air, other: none); Init runs when the def
  // has a scene. Spawn is this with the ground blast.
  virtual GameObject* SpawnProjectile(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                      const ni::NiMatrix3& rotation, int blastMode, const char* instanceName);
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;

  ni::NiPointer<ni::NiAVObject> Scene;
  float Speed = 0.0f;
  float Restitution = 0.0f;
  float Gravity = 0.0f;
  float Lifetime = 0.0f;
  std::uint8_t ExplodeOnContact = 0;
  Def* ImpactEffect = nullptr;  // not owned
  Def* TrailEffect = nullptr;   // not owned
  float Damage1 = 0.0f, Radius1 = 0.0f;
  float Damage2 = 0.0f, Radius2 = 0.0f;
  float Damage3 = 0.0f, Radius3 = 0.0f;
  std::uint8_t FireTrail = 0;
  static constexpr float SweepRadius = -1.0f;  // above 0: a tumbling shot; no definition tumbles
  std::uint32_t ImpactSound = 0;
  std::uint32_t LoopSound = 0;
  std::int32_t ScorchKind = 1;  // 1: no scorch mark
};

// A beam shot.
class LaserDef : public ProjectileDef {
 public:
  explicit LaserDef(std::string name = {});
  ~LaserDef() override;
  static std::unique_ptr<LaserDef> Create();
  std::string_view GetTypeName() const override { return "LaserDef"; }

  // The standard laser: flight, rings, the beam textures and a spark emitter definition
  // ("Something"), which is appended to the definitions.
  void SetUpDefaults(LevelData* level, DefLibrary::DefList& defs);
  // The glow shows the first texture and the beam the second. Callers pass the texture
  // named for the beam first, so the two files swap roles; the look depends on it.
  void SetTextures(ni::NiSourceTexture* first, ni::NiSourceTexture* second);
  // Spawn of a shot that `shooter` fires (null: nobody). A shot that resolves its hits as it
  // is made knows its shooter from the start; any other gets it right after.
  virtual GameObject* SpawnFiredBy(Character* shooter, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                   const ni::NiMatrix3& rotation, const char* instanceName);
  // A Laser in the def's colour, always initialised.
  GameObject* SpawnProjectile(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                              const ni::NiMatrix3& rotation, int blastMode, const char* instanceName) override;

  float Colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  float BeamRadius = 1.0f;
  float BeamLength = 8.0f;
  float LaserDamage = 100.0f;
  float Spin = 0.0f;
  float Falloff = 0.0f;
  static constexpr float CameraShake = 0.0f;  // no laser definition shakes or shocks
  static constexpr float Shock = 0.0f;
  RippleDef* Ripple = nullptr;  // not owned
  float RippleSize = 0.35f;
  float RippleTime = 3.0f;
  float Range = 3000.0f;
  ni::NiPointer<ni::NiTexturingProperty> BeamTexture;
  ni::NiPointer<ni::NiTexturingProperty> GlowTexture;
  EmitterDef* SparkEmitter = nullptr;  // not owned
};

// A laser def whose shots are instant rail shots; its projectile spawn still makes a Laser.
class RailDef : public LaserDef {
 public:
  using LaserDef::LaserDef;
  std::string_view GetTypeName() const override { return "RailDef"; }
  // A RailLaser resolved at once.
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;
  GameObject* SpawnFiredBy(Character* shooter, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                           const ni::NiMatrix3& rotation, const char* instanceName) override;
};

}  // namespace zov::game

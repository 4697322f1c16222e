#pragma once
#include <cstdint>

#include "scene/NiBsp.h"
#include "scene/NiMath.h"
#include "scene/NiNode.h"
#include "scene/NiPointer.h"
#include "world/GameObject.h"

namespace zov::phys {
class PhysObject;
}

namespace zov::game {

class Character;
class ExplosionDef;
class ProjectileDef;
class TriggerVolume;

// One shot in flight: it moves under its own velocity and gravity, bounces off the level,
// hits health volumes and bodies, and explodes, hurting what lies within its three damage
// rings. Lasers and rail shots build on it and share its fields.
class Projectile : public GameObject {
 public:
  // Blast modes given at spawn.
  static constexpr std::int32_t kGroundBlast = 0;
  static constexpr std::int32_t kAirBlast = 1;

  // Starts the def's loop sound on the node at once.
  Projectile(LevelData* level, ProjectileDef* def);
  ~Projectile() override;

  void Init() override;
  // Before the first frame: a shot born inside a body explodes. False once exploded.
  bool Update() override;
  // One frame of flight: volumes, up to two bounces, bodies, lifetime and trail.
  bool PostUpdate() override;
  // Picks a new tumbling axis and speed for a shot with a sweep radius.
  virtual void RandomizeSpin();

  // Marks the shot exploded (deleted at its next Update) and blasts or spawns its impact.
  void Explode();
  // The damage of the rings at distance x: the last ring that holds x wins; 0 outside.
  float RingDamage(float x) const;
  ProjectileDef& GetProjectileDef() const;
  // The character whose inventory owns the shot, or null; `player` tells its kind.
  Character* GetHolder(bool* player) const;
  // The shooter's body when the shooter is one of the level's characters.
  phys::PhysObject* ShooterBody() const;
  bool ShooterInLevel() const;
  // Which side the shot is on for the health volumes: a holder's inventory decides for its
  // holder, a shooter of the level's characters for its own kind (both, when both are known).
  struct VolumeSide {
    bool held = false, holderIsPlayer = false;
    bool shooterIsCharacter = false, shooterIsPlayer = false;
    bool Known() const { return held || shooterIsCharacter; }
    bool MayDamage(const TriggerVolume& volume) const;
  };
  VolumeSide GetVolumeSide() const;

  float trailTimer = -1000.0f;  // -100 or below: no trail
  std::uint32_t loopVoice = 0;
  Character* shooter = nullptr;  // credited with the hit; set by the firing code
  ni::NiPointer<ni::NiNode> model;
  float speed = 0.0f;
  float restitution = 0.0f;
  float gravity = 0.0f;
  float lifetime = 0.0f;
  std::uint8_t explodeOnContact = 0;
  float damage1 = 0.0f, radius1 = 0.0f;
  float damage2 = 0.0f, radius2 = 0.0f;
  float damage3 = 0.0f, radius3 = 0.0f;
  std::int32_t blastMode = kGroundBlast;
  ni::NiPoint3 lastPosition;
  ni::NiPoint3 velocity;  // units per tick
  ni::NiMatrix3 baseRotation;
  ni::NiPoint3 spinAxis{0.0f, 1.0f, 0.0f};
  float spinSpeed = 0.0f;  // radians per second
  float spinAngle = 0.0f;
  float lastAge = 0.0f;    // the age at the previous frame; 0 before the first
  std::uint8_t hitFlag = 0;
  ni::NiPoint3 hitPoint;
  // Whether the flight met the level's triangles, and the normal of the last one met, taken
  // at the hit: the explosion may come a step later, when that triangle's tree is gone.
  bool levelHit = false;
  ni::NiPoint3 levelHitNormal;
  phys::PhysObject* hitBody = nullptr;
  std::uint8_t exploded = 0;

 protected:
  // Copies the flight and the rings from the def.
  void CopyFlight();
  // Spawns the def as the shot's trail at the node and makes it follow the node: sprite
  // trails are born at the node, mesh trails follow it.
  void SpawnTrail(Def* def);
  // The level's explosion definition, or null without one.
  ExplosionDef* LevelExplosionDef() const;
  // A ground explosion with its sound at the point (which shakes a camera close to it).
  void SpawnImpactExplosion(const ni::NiPoint3& point);
};

}  // namespace zov::game

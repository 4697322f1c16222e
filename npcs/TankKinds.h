#pragma once
// The scripted war machines: the Tank that aims its turret at a point a script gives and
// fires a twin laser, and the walking Destructor with four missiles, doors that must be open
// for it to take damage, and a "vortex" body.
#include <cstdint>
#include <memory>

#include "npcs/AimController.h"
#include "npcs/GenericNpc.h"
#include "world/CharBody.h"

namespace zov::game {

class Def;
class Trigger;

class Tank : public GenericNpc {
 public:
  Tank(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~Tank() override;

  // The turret: "tip1" and "tip2" kept, and one AimController turning "turret_rotate" and
  // "pod_rotate" toward the player at the end of the controller chain.
  void CreateModel() override;
  // Holds the aim pose once the aim has had 0.266 s.
  void UpdateAnimation(float dt) override;
  // "morph:firew" fires the twin laser in fire mode 1.
  void OnAnimationEvent(float time, const char* key) override;
  // Needs an attacker: a falling rock does not hurt it.
  void TakeDamage(float amount, Character* attacker) override;
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;
  void UpdateAttackParticles() override {}

  using GenericNpc::FireWeapon;
  // The script's order: mode above 3 switches firing off; 0-3 store the target, and 0-2 aim
  // the barrels at it (mixing 245 low into 246 high).
  void FireWeapon(int mode, const ni::NiPoint3& target);
  // One laser from the muzzle point toward the target, with its flash, part and sound.
  void FireLaser(const ni::NiPoint3& muzzle);

  std::int32_t fireMode = 0;  // -1 off, 0-3 as the script set it
  ni::NiPoint3 target;
  float aimTimer = 0.0f;  // seconds since the last aim
  ni::NiPointer<ni::NiAVObject> tip1;
  ni::NiPointer<ni::NiAVObject> tip2;
  // Made once and kept across released and remade models, so the chain holds it once.
  ni::NiPointer<AimController> aimController;
  Def* laserEffect = nullptr;        // "TankFx_Laser"
  Def* laserNozzleEffect = nullptr;  // "TankFx_LaserNozzle"
  Def* laserPartEffect = nullptr;    // "TankFx_LaserPart"
};

class Destructor : public GenericNpc {
 public:
  Destructor(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~Destructor() override;

  // The script's missile at the entry's point: the next of four rocket sequences; a fifth
  // before a rearm is ignored, and one during a rocket only moves the target.
  void FireMissile(Trigger* entry);
  // Shows the four missiles small and grows them back over a second.
  void Rearm();

  // A new model shows the four missiles whole while none is fired or regrowing.
  void CreateModel() override;
  // Rockets and aims, the vortex body, the door sound and the missiles' regrowth.
  void UpdateAnimation(float dt) override;
  // "morph:firew" launches a missile or the primary shot; the foot keys shake the ground.
  void OnAnimationEvent(float time, const char* key) override;
  // Hurt only while its door is open, and by other NPCs only when one of the two retaliates.
  void TakeDamage(float amount, Character* attacker) override;
  bool CanBeHit() override { return false; }
  // Its body leaves its own model out and takes no rays every tick, before its movement,
  // which a script's switch of its controls stops.
  void UpdateMovement(float dt) override;
  // A solid body that ray tests pass through.
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;

  // The point an entry stands for: a character's target point for an entry bound to one,
  // else the trigger table's position.
  static ni::NiPoint3 EntryPoint(LevelData* level, Trigger* entry);

  std::int32_t missilesFired = 0;  // 0-4
  bool rearming = false;
  float regrowthTimer = 0.0f;
  ni::NiPoint3 missileTarget;
  std::uint32_t doorVoice = 0;
  // A weightless (5, 5, 5) box that takes no contacts and always steps; it follows "vortex".
  std::unique_ptr<phys::CharBody> secondBody;
};

}  // namespace zov::game

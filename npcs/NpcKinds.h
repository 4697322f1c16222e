#pragma once
// The 34 NPC kinds that the factory makes from a GenericNPCDef by its name: their
// construction, their own members and their release, and the operations each kind
// replaces.
#include <cstdint>
#include <memory>

#include "npcs/GenericNpc.h"
#include "scene/NiTimeController.h"
#include "world/CharBody.h"
#include "npcs/RobotKinds.h"
#include "npcs/TurretKinds.h"
#include "npcs/TankKinds.h"
#include "npcs/BossKinds.h"
#include "npcs/ContactKinds.h"
#include "npcs/Quibbet.h"
#include "npcs/WaterKinds.h"
#include "npcs/BeastKinds.h"

namespace zov::game {

class Def;
class EmitterDef;

// The kinds whose construction and release add nothing of their own.
class Goon : public GenericNpc {
 public:
  Goon(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~Goon() override {
    StopLoopVoices();
    ReleaseModel();
  }

  void TakeDamage(float amount, Character* attacker) override;
};

class SkeletonRanged : public GenericNpc {
 public:
  SkeletonRanged(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~SkeletonRanged() override {
    StopLoopVoices();
    ReleaseModel();
  }

  void UpdateAnimation(float dt) override;
  void TakeDamage(float amount, Character* attacker) override;
  void ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) override;
  void UpdateAttackParticles() override;
};

class ToxicWarrior3 : public GenericNpc {
 public:
  ToxicWarrior3(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~ToxicWarrior3() override {
    StopLoopVoices();
    ReleaseModel();
  }

  void UpdateMovement(float dt) override;
  void UpdateAnimation(float dt) override;
};

class ToxicWarrior4 : public GenericNpc {
 public:
  ToxicWarrior4(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~ToxicWarrior4() override {
    StopLoopVoices();
    ReleaseModel();
  }

  void UpdateAnimation(float dt) override;
  // Aims at the player's target point, near or far.
  void RequestShot(int kind, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation) override;
  // The second weapon, bursting in the air, with no name; sound radius 250.
  void FireWeapon(int behaviourKind, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation, bool silent,
                  float delay) override;

  ni::NiPoint3 shotTarget;
};

class Weasel : public GenericNpc {
 public:
  Weasel(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~Weasel() override {
    StopLoopVoices();
    ReleaseModel();
  }

  void CreateModel() override;
  void UpdateAnimation(float dt) override;
  void OnAnimationEvent(float time, const char* key) override;
  // Dizzy, with stars of scale 1.5 every time.
  void Knockback() override;
  // Exactly its remaining health, then death animation 78.
  void Kill(Character* attacker) override;
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;

  bool dizzy = false;
};


// The steps of the kinds whose construction or release does more.
class GoonSneak : public Goon {
 public:
  GoonSneak(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~GoonSneak() override;

  // The grenade goes into "R_Hand" when the model is made and leaves it when released.
  void CreateModel() override;
  void ReleaseModel() override;
  // The throw cycle: draw (227), throw (230) on a second request, back to idle (226).
  void UpdateAnimation(float dt) override;
  void OnAnimationEvent(float time, const char* key) override;
  // Only while the player is within 100 units horizontally.
  void RequestShot(int kind, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation) override;
  // The grenade lob toward the stored target.
  void FireWeapon(int behaviourKind, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation, bool silent,
                  float delay) override;

  bool throwing = false;
  float throwTimer = 0.0f;  // seconds since the draw began
  ni::NiPoint3 grenadeTarget;

  ni::NiPointer<ni::NiAVObject> grenade;  // a clone of the level's effect node "Granate"
};

class PatrolGuard : public GenericNpc {
 public:
  PatrolGuard(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~PatrolGuard() override;

  void CreateModel() override;
  // Its own choice, never GenericNpc's; ends with the animation step.
  void UpdateAnimation(float dt) override;
  void OnAnimationEvent(float time, const char* key) override;
  // Only the player's animations 210 and 211 hurt it.
  void TakeDamage(float amount, Character* attacker) override;
  void OnContact(Character* other, float value, bool flag) override;
  // Slows down near the player and fades the move loop.
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;

  std::int32_t variant = 0;     // 1 the small guard (":2")
  float moveLoopVolume = 0.0f;  // the move loop fades in and out over half a second
};

class SkeletonGuard : public GenericNpc {
 public:
  SkeletonGuard(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~SkeletonGuard() override;

  void UpdateMovement(float dt) override;
  void ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) override;
  // Keeps its facing during its attacks 59 and 60.
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;
};

class SkeletonKamikaze : public GenericNpc {
 public:
  SkeletonKamikaze(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                   const ni::NiMatrix3& rotation);
  ~SkeletonKamikaze() override;

  void ReleaseModel() override;
  void UpdateMovement(float dt) override;
  // Lights the fuse on a primary request; the fuse or a body contact sets off the blast.
  void UpdateAnimation(float dt) override;
  void TakeDamage(float amount, Character* attacker) override;
  void ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) override;
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;
  void UpdateAttackParticles() override;

  bool fuseLit = false;
  float fuseTimer = 0.0f;  // seconds left
  float lastBeep = 0.0f;   // the fuse time of the last beep
  // The fuse sound is the kind voice.
};

class Stormtrooper : public GenericNpc {
 public:
  Stormtrooper(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~Stormtrooper() override;

  void UpdateMovement(float dt) override;
  // A hit that takes more than a third of the maximum health kills with the heavy death (79).
  void UpdateAnimation(float dt) override;
  void TakeDamage(float amount, Character* attacker) override;
  // Held still while the heavy death's root motion runs.
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;

  float damageTaken = 0.0f;  // the health lost since the last animation step, killing blows whole

  float angle = 0.0f;  // radians in [0, 2 pi], drawn at construction
};

class StormtrooperMk2 : public Stormtrooper {
 public:
  StormtrooperMk2(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                  const ni::NiMatrix3& rotation);
  ~StormtrooperMk2() override;

  // GenericNpc's choice: no heavy death.
  void UpdateAnimation(float dt) override;
  void OnAnimationEvent(float time, const char* key) override;
  void RequestShot(int kind, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation) override;
  void FireWeapon(int behaviourKind, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation, bool silent,
                  float delay) override;

  ni::NiPoint3 grenadeTarget;

  float valueA = 0.0f;
  float valueB = 0.0f;
};

class WeaselRoll : public GenericNpc {
 public:
  WeaselRoll(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~WeaselRoll() override;

  void CreateModel() override;
  void ReleaseModel() override;
  void UpdateMovement(float dt) override;
  // The roll machine: curl (212), roll (213), uncurl (214), dizzy instead of dying outright.
  void UpdateAnimation(float dt) override;
  void OnAnimationEvent(float time, const char* key) override;
  // While rolling only the player's animations 210 and 211 hurt it.
  void TakeDamage(float amount, Character* attacker) override;
  bool CanBeHit() override;
  void ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) override;
  void SpawnHitEffect(int mode) override;
  // Dizzy, with stars of scale 1, unless already dizzy.
  void Knockback() override;
  // Becomes dizzy and keeps its health.
  void Kill(Character* attacker) override;
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;

  // The wind of the curl, following the roller's node 6 units up.
  void SpawnWind();

  bool rollStartRequest = false;
  bool rollStopRequest = false;
  bool rolling = false;
  bool dizzy = false;
  float rollTimer = 0.0f;
  // The roll sound is the kind voice.
};

// The NPC factory behind GenericNPCDef::Spawn: the class by the def's whole name, the model
// variant by the instance name's ":2", ":3" or ":4".
GameObject* SpawnGenericNpc(GenericNPCDef& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                            const ni::NiMatrix3& rotation, const char* instanceName);

}  // namespace zov::game

#pragma once
// The beasts: the charging warthog, the rock monster, the turd men (the big one grabs and
// shakes the player) and the owl that never walks.
#include <cstdint>

#include "npcs/GenericNpc.h"

namespace zov::game {

class Warthog : public GenericNpc {
 public:
  Warthog(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~Warthog() override {
    StopLoopVoices();
    ReleaseModel();
  }

  void CreateModel() override;
  void UpdateMovement(float dt) override;
  // A primary shot request starts the charge; touching the player or 20 s of charging
  // bursts it.
  void UpdateAnimation(float dt) override;
  void TakeDamage(float amount, Character* attacker) override;
  void ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) override;
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;

  bool charging = false;  // the charge runs straight ahead at speed 22
  float chargeTimer = 0.0f;  // seconds left
};

class RockMonster : public GenericNpc {
 public:
  RockMonster(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~RockMonster() override {
    StopLoopVoices();
    ReleaseModel();
  }

  void CreateModel() override;
  // A random death animation of the definition's count.
  void UpdateAnimation(float dt) override;
  // Held in place while a death animation (79, 80) runs; it drops once that ends.
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;

 protected:
  // While death animation 79 or 80 runs: no turn, no move, no fall; once it ends the body
  // falls again.
  void HoldForDeath(ni::NiPoint3& move, ni::NiMatrix3& rotation);
};

class Turdman : public RockMonster {
 public:
  Turdman(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : RockMonster(level, def, position, rotation) {}
  ~Turdman() override {
    StopLoopVoices();
    ReleaseModel();
  }

  // Death 80, and a fart on every frame of every fifth second of its clock.
  void UpdateAnimation(float dt) override;
};

class TurdManBig : public RockMonster {
 public:
  TurdManBig(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~TurdManBig() override;

  void ReleaseModel() override;
  // The grab attack (62) or the swipe (61) on an attack request; death lets the player go.
  void UpdateAnimation(float dt) override;
  // "morph:move_begin" grabs, "morph:shake" hurts and shakes, "morph:putdown" lets go.
  void OnAnimationEvent(float time, const char* key) override;
  // The death hold, and held still during the swipe (61).
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;

  // Whether the player could be grabbed from here: near, in front, not above its reach,
  // nothing between them and held by nobody.
  bool CanGrabPlayer();

  bool grabMissed = false;
  std::uint32_t shakeSound = 0;
  std::uint32_t shakeVoice = 0;
};

// Stands still and turns; its death feathers are not carried out.
class Owl : public GenericNpc {
 public:
  Owl(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~Owl() override {
    StopLoopVoices();
    ReleaseModel();
  }

  void UpdateAnimation(float dt) override;
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;
};

}  // namespace zov::game

#pragma once
// The fish, the carnivorous plant, the chicken walker and the crocodile: GenericNpcs with a
// few operations of their own.
#include <cstdint>

#include "npcs/GenericNpc.h"

namespace zov::game {

class Def;

// Dies at a touch, dealing 50 to whoever touched it; never attacks by animation.
class AquaFish : public GenericNpc {
 public:
  AquaFish(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~AquaFish() override {
    StopLoopVoices();
    ReleaseModel();
  }

  // Only death, hurt, swim (13) and fast swim (21).
  void UpdateAnimation(float dt) override;
  // A fish at exactly 0 health takes nothing more; a killing blow bursts it.
  void TakeDamage(float amount, Character* attacker) override;
  void OnContact(Character* other, float amount, bool hard) override;
};

// Grabs the Player at its "morph:move_begin" key, chews and spits it out.
class CarnivorousPlant : public GenericNpc {
 public:
  CarnivorousPlant(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~CarnivorousPlant() override {
    StopLoopVoices();
    ReleaseModel();
  }

  void UpdateAnimation(float dt) override;
  void OnAnimationEvent(float time, const char* key) override;
};

// Character type 10: GenericNpc's type-10 rules make most of its behaviour.
class ChickenWalkerNpc : public GenericNpc {
 public:
  ChickenWalkerNpc(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~ChickenWalkerNpc() override {
    StopLoopVoices();
    ReleaseModel();
  }

  // Solid: its model collides, its body takes no contacts.
  void CreateModel() override;
  // Hits never knock it back.
  bool CanBeHit() override { return false; }
};

// Carries a rider standing on its back, lays ripples ahead of it and plays "step_on" when
// stepped on.
class Crocodile : public GenericNpc {
 public:
  Crocodile(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~Crocodile() override;

  // The body's longer side follows the heading.
  void UpdateMovement(float dt) override;
  void UpdateAnimation(float dt) override;
  // Moves at 75% of the request, and the rider with it.
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;

  // The ripple of every crocodile, from the level library's "RippleCroc", turned a quarter.
  static inline Def* rippleDef = nullptr;
  static inline ni::NiMatrix3 rippleRotation;

  float rippleTimer = 0.0f;
  float stepOnCooldown = -1.0f;
  bool stepOnPlaying = false;
  bool sewer = false;  // the instance "CSewB_2"
};

}  // namespace zov::game

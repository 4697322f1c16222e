#pragma once
// The stationary shooters: the twin-barrelled GunTurret behind a shield that scripts switch,
// the EyeStalk that pops up and hides at random, and the StatueHead that fires once a second
// while its AI asks.
#include <cstdint>

#include "npcs/GenericNpc.h"

namespace zov::game {

class GunTurret : public GenericNpc {
 public:
  GunTurret(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~GunTurret() override {
    StopLoopVoices();
    ReleaseModel();
  }

  // The script's switch: the shield state, with both transitions to be played anew.
  void SetShield(bool on) {
    shieldOn = on;
    shieldOnFinished = false;
    shieldOffFinished = false;
  }

  // The model the definition hands out is as its last turret left it: dead, the exploded
  // mesh shows in place of the barrels; alive, both stand as the definition made them.
  void CreateModel() override;
  // The shield transitions, then the aim between low (231) and high (232) at the player.
  void UpdateAnimation(float dt) override;
  // "morph:firew" fires one shot from each barrel tip that exists.
  void OnAnimationEvent(float time, const char* key) override;
  // Immune while the shield is on.
  void TakeDamage(float amount, Character* attacker) override;

  bool shieldOn = false;
  bool shieldOnFinished = false;
  bool shieldOffFinished = false;
};

class EyeStalk : public GenericNpc {
 public:
  EyeStalk(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~EyeStalk() override;

  // Hidden 5 to 9.9 s, "appear", visible 10 to 14.9 s, "disappear", hidden again.
  void UpdateAnimation(float dt) override;
  // In its hole its body sleeps and leaves its model out every tick, before its movement,
  // which a script's switch of its controls stops.
  void UpdateMovement(float dt) override;
  // Turns only; its body is off while it hides.
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;

  float hiddenTimer = 1.5f;   // seconds left hidden
  float visibleTimer = 0.0f;  // seconds left visible; drawn at construction
};

class StatueHead : public GenericNpc {
 public:
  StatueHead(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~StatueHead() override {
    StopLoopVoices();
    ReleaseModel();
  }

  // No animation: one shot a second from "TIP_01" while the primary request stands.
  void UpdateAnimation(float dt) override;
  // A head has no animation events.
  void OnAnimationEvent(float, const char*) override {}
  // Turns only; a fast turn grinds.
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;
  // Any kind of request becomes the primary one, unless one is pending.
  void RequestShot(int kind, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation) override;

  float shotTimer = 0.0f;  // seconds since the last shot
  std::uint32_t grindVoice = 0;
};

}  // namespace zov::game

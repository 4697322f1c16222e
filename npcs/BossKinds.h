#pragma once
// The two casting and cannon bosses: the stationary OrlamBoss, whose twin cannon a level
// script aims and fires, and the HighPriest, who casts from his attack node and, when his
// agent warps him, strikes the floor, raises a ring of ripples and vanishes to the
// destination.
#include <cstdint>

#include "npcs/GenericNpc.h"

namespace zov::game {

class OrlamBoss : public GenericNpc {
 public:
  OrlamBoss(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~OrlamBoss() override;

  // It neither moves nor thinks: the script does both.
  void UpdateMovement(float dt) override;
  // Holds the cannon pose at its "morph:firew" key, except for the 0.166 s after an order.
  void UpdateAnimation(float dt) override;
  void OnAnimationEvent(float time, const char* key) override;
  void UpdateAttackParticles() override;

  // A script's cannon order with a unit direction. Every second order turns the cannon toward
  // the average of the last two and fires; answers false.
  virtual bool FireCannon(const ni::NiPoint3& direction);
  virtual void SetFacing(const ni::NiMatrix3& facing);

  static constexpr float kCannonPoseTime = 0.166f;

  ni::NiPoint3 cannonDirections[2];
  std::int32_t cannonCalls = 0;  // 0 or 1: which slot the next order fills
  float cannonTimer = 0.0f;      // seconds since the last turning order, up to the pose time
};

class HighPriest : public GenericNpc {
 public:
  HighPriest(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~HighPriest() override {
    StopLoopVoices();
    ReleaseModel();
  }

  // Attacks with animation 59; no special attack.
  void UpdateAnimation(float dt) override;
  // "morph:cast_spell" fires the spell; "morph:hit_floor" carries out a pending warp.
  void OnAnimationEvent(float time, const char* key) override;

  static constexpr int kFloorRipples = 15;

 private:
  void StrikeFloor();
};

}  // namespace zov::game

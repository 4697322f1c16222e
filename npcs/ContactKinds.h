#pragma once
// The two kinds whose danger lies in touching them: the LavaMan, which glows hot (burning the
// fist that punches it, unhurt) and cools (still and vulnerable) in a cycle, and the
// SewerTentacle, which rises from a pipe, slaps, grabs and punches the player and may pull
// it through the pipe.
#include <cstdint>

#include "npcs/GenericNpc.h"
#include "scene/NiPointer.h"
#include "world/LMSource.h"

namespace zov::game {

class LavaMan : public GenericNpc {
 public:
  LavaMan(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~LavaMan() override;

  // The root-motion pin, then the lava surface takes the model's "TM_MeshShape:0".
  void CreateModel() override;
  void ReleaseModel() override;
  void UpdateAnimation(float dt) override;
  // Hot, it burns a player's contact attack and takes nothing; cooled, it is hurt.
  void TakeDamage(float amount, Character* attacker) override;
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;
  // The heat cycle: glow, light and lava surface, once per movement step.
  void UpdateAttackParticles() override;

  static constexpr float kHeatTime = 4.0f;  // seconds of walking while hot
  static constexpr float kCoolTime = 6.0f;  // seconds of standing cooled

  bool cooled = false;
  float heatTimer = 0.0f;
  bool vulnerable = false;  // the glow is 0.25 or less
  float glow = 1.0f;
  // Its light, made on first use and hung below the scene node.
  ni::NiPointer<LMSource> attachedNode;
  // The fire sound is the kind voice.
};

class SewerTentacle : public GenericNpc {
 public:
  SewerTentacle(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~SewerTentacle() override;

  // Stops its sound and nothing else: the model stays in the scene.
  void ReleaseModel() override;
  // No AI: the body stays put in the pipe.
  void UpdateMovement(float dt) override;
  // Its own machine, never GenericNpc's choice; ends with the animation step.
  void UpdateAnimation(float dt) override;
  void OnAnimationEvent(float time, const char* key) override;

  // Whether the level's player hangs at this tentacle.
  bool HoldsPlayer() const;

  bool grabMissed = false;
  bool pulled = false;  // the player goes through the pipe
  float attackCooldown = 0.0f;
  std::uint32_t retractSound = 0;
};

}  // namespace zov::game

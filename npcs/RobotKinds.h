#pragma once
// The robots with animation machines of their own: the spinning SpinBot that the player
// flips and then destroys, the melee Junkbot and the jumping Junkbot2. Each ends its
// animation step with the Character's and never runs GenericNpc's choice.
#include "npcs/GenericNpc.h"

namespace zov::game {

class SpinBot : public GenericNpc {
 public:
  SpinBot(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~SpinBot() override;

  // A solid model: its spikes, blades, body and head stand in the level's BSP world, the
  // spikes and blades not while it lies flipped, none of them once it is dead.
  void CreateModel() override;
  void ReleaseModel() override;
  // Moved into another stage, its model's collision goes with it as it stands.
  void OnAttach() override;
  // Spinning, active, flipped over and flipping back; dead it removes its collision.
  void UpdateAnimation(float dt) override;
  void OnAnimationEvent(float time, const char* key) override;
  // Only the player hurts it: animation 184 flips it while it spins, and 210 or 211 kill it
  // while it lies flipped. The amount is never used.
  void TakeDamage(float amount, Character* attacker) override;
  // A touch is a blow of the other character, judged by the rules above.
  void OnContact(Character* other, float amount, bool hard) override;
  // Held in place while it flips or lies flipped.
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;

  // Takes the spikes and blades that the model's collision put in back out while it lies
  // flipped (the flip takes them out, the flip back puts them in).
  void KeepBladesOutWhileFlipped();

  bool flipRequest = false;
  bool hitWhileFlipped = false;  // cleared by every movement call
  float flipTimer = 0.0f;        // seconds left lying flipped
  // The spin sound (the paused spin loop) is the kind voice.
};

class Junkbot : public GenericNpc {
 public:
  Junkbot(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~Junkbot() override {
    StopLoopVoices();
    ReleaseModel();
  }

  void CreateModel() override;
  // Idle (202 for 5 s after an attack, else 0), the swing (193) on the attack request, the
  // death fall (198) with root motion.
  void UpdateAnimation(float dt) override;
  bool IsMoving() override { return true; }
  // The junk damage: even a dead Junkbot takes it, and a lethal blow bursts in the air.
  void TakeDamage(float amount, Character* attacker) override;
  // Always moves; root motion during 197-200, else gravity.
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;
};

class Junkbot2 : public GenericNpc {
 public:
  Junkbot2(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~Junkbot2() override {
    StopLoopVoices();
    ReleaseModel();
  }

  void CreateModel() override;
  // The jump: crouch (204), jump (197), landing (200, or 199 hit in the air, 198 killed in
  // it), recovery (203), then the attack (205) that ends the sequence.
  void UpdateAnimation(float dt) override;
  void TakeDamage(float amount, Character* attacker) override;
  // Moves only while it idles (0, 202) or recovers (203).
  void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation) override;

  bool jumpSequence = false;
  bool hitDuringJump = false;
};

}  // namespace zov::game

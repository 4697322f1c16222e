#pragma once
#include "scene/NiMath.h"

namespace zov::game {

class Character;

// The AI state every character owns (the Player's too); the AI fills it in.
class AiAgent {
 public:
  virtual ~AiAgent() = default;
  // Once per tick of its character.
  virtual void Update(float dt) { (void)dt; }
  // The character lost `amount` health to `attacker` (a character of the level).
  virtual void OnDamaged(float amount, Character* attacker) {
    (void)amount;
    (void)attacker;
  }
  // May turn a shot's orientation toward the agent's target before it leaves `origin`.
  virtual void AimAt(const ni::NiPoint3& origin, ni::NiMatrix3& orientation) {
    (void)origin;
    (void)orientation;
  }

  // The profile's flag: damage between NPCs counts when either side's agent has it.
  bool retaliates = false;
};

}  // namespace zov::game

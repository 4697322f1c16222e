#pragma once
#include <cstdint>

#include "scene/NiMath.h"

namespace zov::game {

class ChickenWalker;

// What the App's cheat actions use of the player character.
class Player {
 public:
  static constexpr float kFullHealth = 100.0f;
  static constexpr float kInvulnerableHealth = 55555.0f;

  virtual ~Player() = default;
  // Slot 0..4; updates the HUD when the selected weapon uses that slot.
  virtual void SetAmmo(int slot, int amount) = 0;
  // Switches the health between 55555 (invulnerable) and 100.
  virtual void ToggleInvulnerable() = 0;
  // The charge level is capped at 4.
  virtual void AddCharge(float amount) = 0;
  // The world position (the HUD's timer finds the player's place on the level's net).
  virtual ni::NiPoint3 GetTranslate() { return {}; }

  float health = kFullHealth;
  std::int32_t type = 0;              // 1 to 4 for the playable characters
  ChickenWalker* walker = nullptr;    // the ridden walker, null outside the walker ride
};

}  // namespace zov::game

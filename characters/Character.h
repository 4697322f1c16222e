#pragma once
#include <cstdint>

#include "world/GameObject.h"

namespace zov::phys {
class CharBody;
}

namespace zov::game {

// Base of the player and every NPC: a living figure of the level. Every character enters
// itself in LevelData::Characters on construction and leaves it on destruction.
class Character : public GameObject {
 public:
  using GameObject::GameObject;

  std::int32_t type = 0;      // the character's kind; 4 is the rodent ride
  bool controllable = false;  // the pad drives it

  // Hurts the character by `amount` (attacker may be null). The character code fills it.
  virtual void TakeDamage(float /*amount*/, Character* /*attacker*/) {}
  phys::CharBody* Body = nullptr;  // the physics body; null while the character has none
};

}  // namespace zov::game

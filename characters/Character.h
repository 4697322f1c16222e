#pragma once
#include <cstdint>

#include "world/GameObject.h"

namespace zov::game {

// Base of the player and every NPC: a living figure of the level. Every character enters
// itself in LevelData::Characters on construction and leaves it on destruction.
class Character : public GameObject {
 public:
  using GameObject::GameObject;
  using GameObject::Update;

  // One phase of the character's tick: 0 before the owned objects and the physics step, 1
  // after. In phase 1 false deletes the character.
  virtual bool Update(float dt, int phase) {
    (void)dt;
    (void)phase;
    return true;
  }

  std::int32_t type = 0;      // the character's kind; 4 is the rodent ride
  bool controllable = false;  // the pad drives it
};

}  // namespace zov::game

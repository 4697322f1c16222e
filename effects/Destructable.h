#pragma once
#include "world/GameObject.h"

namespace zov::game {

// A breakable world object (its Def answers IsKind(64)). What the characters call of it.
class Destructable : public GameObject {
 public:
  using GameObject::GameObject;
  // Subtracts the damage; below zero the object explodes.
  virtual bool ApplyDamage(float amount) = 0;
};

}  // namespace zov::game

#pragma once
#include "scene/NiMath.h"
#include "world/GameObject.h"

namespace zov::game {

// A breakable level object (its Def answers IsKind(64)). Only what the characters, the script
// triggers and the trigger table use of it is here yet; the destructables' own code fills the rest.
class Destructable : public GameObject {
 public:
  using GameObject::GameObject;
  // Subtracts the damage; below zero the object explodes. Answers whether it was hit.
  virtual bool ApplyDamage(float amount) {
    (void)amount;
    return false;
  }
  // Places the destructable (its body with it) at p.
  virtual void MoveTo(const ni::NiPoint3& p) { SetTranslate(p); }

  bool exploded = false;
  Destructable* NextDestructable = nullptr;  // the level's list, from LevelData::Destructables
};

}  // namespace zov::game

#pragma once
#include "world/GameObject.h"

namespace zov::game {

// Base of the player and every NPC: a living figure of the level. Every character enters
// itself in LevelData::Characters on construction and leaves it on destruction.
class Character : public GameObject {
 public:
  using GameObject::GameObject;
};

}  // namespace zov::game

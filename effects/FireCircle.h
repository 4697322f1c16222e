#pragma once
#include <vector>

#include "effects/FireFlame.h"
#include "world/GameObject.h"

namespace zov::game {

// A ring of flame columns on the ground, spawned from a FireCircleDef. It burns until its
// owner or a script removes it.
class FireCircle : public GameObject {
 public:
  using GameObject::GameObject;
  ~FireCircle() override;

  void Init() override;
  bool Update() override;

  ni::NiPoint3 SpawnPosition;
  std::vector<FireFlame> Flames;
};

}  // namespace zov::game

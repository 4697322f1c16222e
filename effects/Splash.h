#pragma once
#include <cstdint>

#include "scene/NiNode.h"
#include "scene/NiPointer.h"
#include "world/GameObject.h"

namespace zov::game {

// A clone of its definition's template node played once at the definition's speed; it may
// follow a node and face the camera.
class Splash : public GameObject {
 public:
  using GameObject::GameObject;
  ~Splash() override;

  void Init() override;
  bool Update() override;
  bool PostUpdate() override;

  ni::NiPointer<ni::NiNode> EffectScene;
  ni::NiPointer<ni::NiAVObject> Follow;
  float Speed = 1.0f;
  std::uint8_t CameraFacing = 0;
  float Duration = 0.0f;
};

}  // namespace zov::game

#pragma once
#include <cstdint>
#include <memory>

#include "scene/NiMath.h"
#include "scene/NiNode.h"
#include "scene/NiPointer.h"
#include "world/CollisionBox.h"
#include "world/GameObject.h"

namespace zov::game {

// A prop carried by a free rigid box of the level's physics world: the base of debris. It
// owns the box and a clone of its Def's model and moves the box with the object.
class Moveable : public GameObject {
 public:
  using GameObject::GameObject;
  // Detaches and releases the model, then deletes the box.
  ~Moveable() override;

  // Places the object and, with a box, the box.
  void SetTranslate(const ni::NiPoint3& p) override;
  // Turns the object and, with a box, the box: the box carries the model.
  void SetRotate(const ni::NiMatrix3& m) override;
  // Pushes the box at a world point; nothing without a box.
  void ApplyImpulseAt(const ni::NiPoint3& point, const ni::NiPoint3& impulse);
  // Clones the model (a node) under the object's node, shown, at the node's origin.
  void CreateModel(ni::NiNode* scene);

  std::unique_ptr<phys::CollisionBox> box;
  std::uint32_t soundId = 0;
  float soundTimer = 0.0f;
  ni::NiPointer<ni::NiNode> model;
  float spare = 0.0f;
};

}  // namespace zov::game

#pragma once
#include "scene/NiMath.h"
#include "scene/NiTimeController.h"

namespace zov::ni {
class NiAVObject;
}

namespace zov::game {

class Character;

// The root-motion pin: a controller at the end of a character node's chain that, while
// active, puts the skeleton's root bone back on its rest translation after the keyframe
// manager has posed it, so the model stays centred on the body while the animation's
// travel moves the body.
class PhysicController : public ni::NiTimeController {
 public:
  explicit PhysicController(Character* owner);
  std::string_view GetClassName() const override { return "PhysicController"; }
  void Update(float time) override;

  // The root bone by exact name under the character's node; its local translation now is
  // the rest translation ((0, 0, 0) when not found).
  void SetRootNode(const char* name);

  Character* character;  // cleared by the character's destructor
  ni::NiPoint3 restTranslation;
  ni::NiAVObject* rootNode = nullptr;
  bool keepVertical = false;  // only x and z are pinned

 protected:
  ~PhysicController() override;
};

}  // namespace zov::game

#pragma once
#include <string_view>
#include <vector>

#include "scene/NiAVObject.h"
#include "scene/NiPointer.h"
#include "scene/NiTimeController.h"

namespace zov::game {

class GameObject;

// Turns parts of an NPC's model (a turret, a gun pod) about the NPC's vertical axis toward a
// target, on top of the pose the keyframe animation gave them this frame: it sits at the end
// of the model's controller chain, after the keyframe controllers.
//
// The chain starts at the character's keyframe manager, which outlives a released model, so
// the controller holds a counted reference to each node: a node of a released model stays
// alive as long as the controller may still write to it.
class AimController : public ni::NiTimeController {
 public:
  // Active, clamped (flags 12), frequency 1.
  explicit AimController(GameObject* owner);
  std::string_view GetClassName() const override { return "AimController"; }
  void FinishLoad(ni::NiStream&) override {}
  // Aims every node; the time is not used.
  void Update(float time) override;
  bool RequiresWorldUpdate() const override { return false; }
  void ApplyDeferred() override {}

  // Replaces the target (null included) and appends the node unless it is already there;
  // a null node changes nothing.
  void AddNode(GameObject* newTarget, ni::NiAVObject* node);

  GameObject* owner;             // not owned
  GameObject* target = nullptr;  // not owned
  std::vector<ni::NiPointer<ni::NiAVObject>> nodes;

 protected:
  ~AimController() override = default;
};

}  // namespace zov::game

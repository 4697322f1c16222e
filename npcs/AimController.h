#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "scene/NiAVObject.h"
#include "scene/NiPointer.h"
#include "scene/NiTimeController.h"

namespace zov::game {

class Character;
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
  // Aims every node once for each new time.
  void Update(float time) override;
  bool RequiresWorldUpdate() const override { return false; }
  void ApplyDeferred() override {}

  // Replaces the target (null included) and appends the node unless it is already there;
  // a null node changes nothing.
  void AddNode(GameObject* newTarget, ni::NiAVObject* node);
  // Replaces the target. A character target is watched: once it is deleted the nodes aim as
  // without a target, so a controller that outlives the player never reads it.
  void SetTarget(GameObject* newTarget);
  // The target, or null once a watched character target is gone.
  GameObject* CurrentTarget() const;

  GameObject* owner;             // not owned
  GameObject* target = nullptr;  // not owned
  std::vector<ni::NiPointer<ni::NiAVObject>> nodes;

 protected:
  ~AimController() override = default;

 private:
  std::weak_ptr<Character* const> targetLink_;
  bool targetWatched_ = false;
};

}  // namespace zov::game

#pragma once
#include <memory>
#include <string>
#include <vector>

#include "scene/NiMath.h"
#include "world/LevelAnimation.h"

namespace zov::ni {
class NiNode;
}

namespace zov::game {

class Stage;

// The level's animation sets (doors, lifts, machines) declared in defs.nif: advanced each
// tick, applied each frame, with self-running ones culled by the camera.
class LevelAnimations {
 public:
  // Where the camera stands and looks, for the cull of self-running animations.
  struct View {
    ni::NiPoint3 position;
    ni::NiPoint3 direction;
  };

  LevelAnimations();
  // One declaration node of defs.nif's "Animations".
  LevelAnimation* Add(ni::NiNode* declaration);
  // Ignoring case; null when none.
  LevelAnimation* Find(const std::string& name) const;
  // Per tick.
  void Update(float dt);
  // Per rendered frame.
  void UpdateVisibility(const View* view);
  // Lets go of every node and sequence bound from the stage.
  void UnbindStage(Stage* stage);
  // Deletes every animation.
  void Clear();

  std::vector<std::unique_ptr<LevelAnimation>> Animations;
  MorphKeyCounters* Counters;
};

}  // namespace zov::game

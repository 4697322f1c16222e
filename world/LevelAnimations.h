#pragma once

namespace zov::game {

class Stage;

// The level's animation sets (doors, lifts, machines) declared in defs.nif.
class LevelAnimations {
 public:
  // Lets go of every node and sequence bound from the stage.
  void UnbindStage(Stage* stage);
  // Deletes every animation.
  void Clear();
};

}  // namespace zov::game

#pragma once
#include <vector>

#include "scene/NiMath.h"

namespace zov::game {

class TriggerVolume;

// The level's script triggers. What the world code calls of them; the triggers
// (LevelScriptTriggers) live with the script natives, above the world code.
class ScriptTriggers {
 public:
  virtual ~ScriptTriggers() = default;
  // Resolves every trigger again against the level's current stages.
  virtual void ResolveAll() = 0;
  // The health volumes (kind 8) that hold the point within the margin and that attacks of
  // the player (`player`) or of the others may damage, in their order from the front.
  virtual void FindHitVolumes(const ni::NiPoint3& point, float margin, bool player,
                              std::vector<TriggerVolume*>& out) {
    (void)point;
    (void)margin;
    (void)player;
    (void)out;
  }
  // --- Shots ---
  // Every health volume (kind 8), in list order.
  virtual void ListHealthVolumes(std::vector<TriggerVolume*>& out) { (void)out; }
};

}  // namespace zov::game

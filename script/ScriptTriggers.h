#pragma once

namespace zov::game {

// The level's script triggers. What the world code calls of them; the triggers
// (LevelScriptTriggers) live with the script natives, above the world code.
class ScriptTriggers {
 public:
  virtual ~ScriptTriggers() = default;
  // Resolves every trigger again against the level's current stages.
  virtual void ResolveAll() = 0;
};

}  // namespace zov::game

#pragma once

namespace zov::game {

// The AI state every character owns (the Player's too); the AI fills it in.
class AiAgent {
 public:
  virtual ~AiAgent() = default;
  // Once per tick of its character.
  virtual void Update(float dt) { (void)dt; }
};

}  // namespace zov::game

#pragma once

namespace zov::game {

// The AI state every character owns (the Player's too); the AI fills it in.
class AiAgent {
 public:
  virtual ~AiAgent() = default;
};

}  // namespace zov::game

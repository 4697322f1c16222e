#pragma once

namespace zov::game {

class LevelData;

// A group of AI agents that act together; the level runs every group once per tick, in
// the order they were made.
class AiGroup {
 public:
  virtual ~AiGroup() = default;
  virtual void Update(LevelData* level) { (void)level; }
};

}  // namespace zov::game

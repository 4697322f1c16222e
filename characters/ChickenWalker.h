#pragma once
#include <cstdint>

namespace zov::game {

// The walker the player rides on "Level1-6": what the HUD reads and writes of it.
class ChickenWalker {
 public:
  std::int32_t rocketCount = 0;
};

}  // namespace zov::game

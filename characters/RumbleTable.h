#pragma once

namespace zov::game {

// The player's table of pad rumbles, mixed and sent to the active pad each tick. What the
// world code queues into it.
class RumbleTable {
 public:
  virtual ~RumbleTable() = default;
  // Both motors' strengths (0 to 1), the duration in seconds and the envelope shape.
  virtual void Add(float left, float right, float seconds, int shape) = 0;
};

}  // namespace zov::game

#pragma once
#include <cstdint>

namespace zov::game {

// The player's pad vibration requests: ten slots as parallel arrays. The player's pad
// controls mix the running slots each tick, count them down and drive the pad's motors;
// attacks, hits, the camera shake, surfaces, NPCs and rides queue into it.
class RumbleTable {
 public:
  static constexpr int kSlots = 10;

  // Queues a request in the first free slot (remaining time exactly 0). A duration of 0 or
  // less is ignored; with every slot running the request is dropped. Shapes: 0 constant,
  // 1 a sine hump, 2 rising, 3 falling.
  void Add(float a, float b, float duration, std::int32_t shape) {
    if (!(duration > 0.0f)) return;
    for (int i = 0; i < kSlots; ++i) {
      if (remaining[i] != 0.0f) continue;
      strengthA[i] = a;
      strengthB[i] = b;
      remaining[i] = duration;
      inverseDuration[i] = static_cast<float>(1.0 / static_cast<double>(duration));
      this->shape[i] = shape;
      return;
    }
  }

  float strengthA[kSlots] = {};  // first motor, in the order the pad takes them
  float strengthB[kSlots] = {};  // second motor
  float remaining[kSlots] = {};  // seconds left; 0 is a free slot
  float inverseDuration[kSlots] = {};
  std::int32_t shape[kSlots] = {};
};

}  // namespace zov::game

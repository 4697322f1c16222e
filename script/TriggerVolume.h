#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/NiMath.h"

namespace zov::game {

class Trigger;

// One script trigger volume: a condition a script made and polls by its id, the VM address
// of the volume's record in the game heap (tag +0, last state +4, kind +8). Spheres, boxes
// and health volumes are also shapes that shots and attacks test.
class TriggerVolume {
 public:
  static constexpr float kFarDistance = 3.4028235e38f;

  // Whether the point lies in the shape widened by margin; false while it has no size.
  bool Contains(const ni::NiPoint3& point, float margin) const;
  // The nearest hit of the ray from origin along direction within length, which it then
  // shortens to the hit; false without a hit (length unchanged).
  bool IntersectRay(const ni::NiPoint3& origin, const ni::NiPoint3& direction, float& length) const;

  std::uint32_t record = 0;  // the trigger id
  std::uint32_t tag = 0;
  std::uint32_t kind = 0;
  std::uint32_t state = 0;
  std::uint32_t name = 0;        // VM address of the game-heap copy of the first name
  std::uint32_t secondName = 0;  // likewise
  Trigger* entry = nullptr;
  Trigger* secondEntry = nullptr;
  float distance = kFarDistance;  // the last distance a sphere test measured
  float radius = -1.0f;           // -1: a box, or no size yet
  ni::NiPoint3 centre;
  ni::NiMatrix3 axes;  // the box's axes are the columns
  ni::NiPoint3 halfExtents;
  float health = 0.0f;
  bool othersMayDamage = false;
  bool playerMayDamage = false;
  std::uint32_t button = 0;
  std::uint32_t memberBlock = 0;  // VM address of the group's member block
  std::uint32_t memberCapacity = 1;
  std::vector<std::uint32_t> members;  // trigger ids of a group
  bool evaluating = false;  // a group being evaluated, so that a cycle ends

  // Lives as long as the volume, for the links that hold it (TriggerVolumeLink); a copy is a
  // volume of its own, with a life of its own.
  class Life {
   public:
    Life() = default;
    Life(const Life&) {}
    Life& operator=(const Life&) { return *this; }
    std::weak_ptr<const void> Watch() const { return token_; }

   private:
    std::shared_ptr<const void> token_ = std::make_shared<const char>(0);
  };
  Life life;
};

}  // namespace zov::game

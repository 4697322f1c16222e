#pragma once
#include <cstdint>

#include "effects/Pickup.h"

namespace zov::game {

// Ammunition lying in a level. Taken by the player it fills every ammo slot 0 to 3 by its
// amount, or slot 0 alone when its own slot is 4, then empties and goes at its next tick.
class Ammo : public Pickup {
 public:
  using Pickup::Pickup;
  // False (the object goes) once the amount is spent.
  bool Update() override;
  void OnAttach() override;

  std::int32_t amount = 0;
  std::int32_t ammoSlot = 0;
};

}  // namespace zov::game

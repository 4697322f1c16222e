#pragma once
#include "effects/Pickup.h"

namespace zov::game {

// A charge-up for the player's special attack: adds its amount to the player's charge and
// flies its icon to the HUD's charge slot (during a quick-save restore only the number is
// sent).
class Charge : public Pickup {
 public:
  using Pickup::Pickup;
  // False (the object goes) once the amount is spent.
  bool Update() override;
  void OnAttach() override;

  float amount = 0.0f;
};

}  // namespace zov::game

#pragma once
#include "effects/Pickup.h"

namespace zov::game {

// Health lying in a level: adds its amount to the taker's health.
class Powerup : public Pickup {
 public:
  using Pickup::Pickup;
  // False (the object goes) once the amount is spent.
  bool Update() override;
  void OnAttach() override;

  float amount = 0.0f;
};

}  // namespace zov::game

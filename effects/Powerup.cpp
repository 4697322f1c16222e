#include "effects/Powerup.h"

#include "characters/Character.h"
#include "world/Owner.h"

namespace zov::game {

bool Powerup::Update() {
  if (amount == 0.0f) return false;
  return Pickup::Update();
}

void Powerup::OnAttach() {
  if (OwnerRef != nullptr && OwnerRef->IsKind(4)) {
    if (Character* taker = InventoryCharacter()) {
      taker->AddHealth(amount);
      amount = 0.0f;
    }
  }
  Pickup::OnAttach();
}

}  // namespace zov::game

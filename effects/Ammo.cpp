#include "effects/Ammo.h"

#include "base/ReportNotPorted.h"
#include "characters/Player.h"
#include "world/Def.h"
#include "world/Owner.h"

namespace zov::game {

bool Ammo::Update() {
  if (amount == 0) return false;
  return Pickup::Update();
}

void Ammo::OnAttach() {
  if (OwnerRef != nullptr && OwnerRef->IsKind(4)) {
    Character* taker = InventoryCharacter();
    if (taker == nullptr || !taker->DefRef->IsKind(DefKind::Player)) {
      ReportNotPorted("Ammo::OnAttach: a non-player character's vf8C");
    } else {
      auto* player = static_cast<Player*>(taker);
      if (ammoSlot == 4) {
        player->AddAmmo(0, amount);
      } else {
        for (int slot = 0; slot < 4; ++slot) player->AddAmmo(slot, amount);
      }
    }
    amount = 0;
  }
  Pickup::OnAttach();
}

}  // namespace zov::game

#include "effects/Charge.h"

#include "characters/Player.h"
#include "effects/EffectDefs.h"
#include "hud/Hud.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/Owner.h"

namespace zov::game {

bool Charge::Update() {
  if (amount == 0.0f) return false;
  return Pickup::Update();
}

void Charge::OnAttach() {
  if (OwnerRef != nullptr && OwnerRef->IsKind(4)) {
    Character* taker = InventoryCharacter();
    if (taker != nullptr && taker->DefRef->IsKind(DefKind::Player)) {
      auto* player = static_cast<Player*>(taker);
      player->AddCharge(amount);
      amount = 0.0f;
      const float charge = player->chargeLevel;
      if (Level->CollectablesLocked) {
        if (Level->HudRef) Level->HudRef->SendNumber("charge", "charge", charge);
      } else {
        auto* def = Level->Defs != nullptr ? dynamic_cast<ChargeUpEffectDef*>(Level->Defs->Find("ChargeUpEffect")) : nullptr;
        if (def != nullptr) {
          def->Spawn(*Level, &taker->inventory, GetTranslate(), static_cast<int>(charge), "ChargeUp_eff");
        }
        if (Level->HudRef) Level->HudRef->SendNumber("chargetext", "show", -1.0f);
      }
    }
  }
  Pickup::OnAttach();
}

}  // namespace zov::game

// The player's ammo counters, the weapon in the right hand, Vek's weapon attacks and the
// upper-body animation that carries them.
#include <algorithm>

#include "characters/ChickenWalker.h"
#include "characters/Player.h"
#include "hud/Hud.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// By kind, or by ammo slot + 1; slot 4 therefore has no room.
constexpr int kAmmoCaps[6] = {0, 500, 200, 300, 400, 0};

bool IsAmmoSlot(int slot) { return slot >= 0 && slot <= 4; }

}  // namespace

int Player::GetMaxAmmo(int kind) { return kind >= 1 && kind <= 4 ? kAmmoCaps[kind] : 0; }

bool Player::AddAmmo(int slot, int amount) {
  if (walker != nullptr) {
    walker->rocketCount = std::min(walker->rocketCount + amount, 99);
    return true;
  }
  if (!IsAmmoSlot(slot) || ammo[slot] == kUnlimitedAmmo) return false;
  ammo[slot] = std::min(ammo[slot] + amount, kAmmoCaps[slot + 1]);
  return true;
}

void Player::SetPlayerAmmo(int slot, int amount) {
  if (IsAmmoSlot(slot)) ammo[slot] = amount;
}

void Player::EquipPlayerWeapon(GameObject* weapon) {
  auto* hand = model ? dynamic_cast<ni::NiNode*>(FindObjectByName(model.Get(), "R_HAND")) : nullptr;
  if (hand == nullptr) {
    // Without a hand nothing changes hands; only letting go is always possible, so that no
    // link outlives what it names.
    if (weapon == nullptr) currentWeapon = nullptr;
    return;
  }
  if (currentWeapon != nullptr) {
    if (currentWeapon->Node && currentWeapon->Node->GetParent() == hand) hand->DetachChild(currentWeapon->Node.Get());
    currentWeapon = nullptr;
  }
  if (weapon != nullptr) {
    currentWeapon = weapon;
    if (weapon->Node) {
      if (ni::NiNode* old = weapon->Node->GetParent()) old->DetachChild(weapon->Node.Get());
      hand->AttachChild(weapon->Node.Get());
    }
  }
}

void Player::ClearPlayerInventory() {
  EquipWeapon(nullptr);
  FinishTransition();
  weaponPutAwayPending = weaponTakeOutPending = 0;
  pendingWeapon = nullptr;
  // The stowed weapon is an inventory object too: the movement update would equip it again.
  grabStowedWeapon = nullptr;
  currentWeapon = nullptr;
  inventory.DeleteAll();
}

bool Player::SyncHud() {
  Hud* hud = Level != nullptr ? Level->HudRef.get() : nullptr;
  if (health != previousHealth && hud != nullptr && maxHealth != 0.0f) hud->SendNumber("health", "set", health / maxHealth);
  bool ammoRose = false;
  for (int slot = 0; slot < 5; ++slot) {
    if (ammo[slot] == shownAmmo[slot]) continue;
    if (hud != nullptr && CurrentAmmoSlot() == slot) hud->SendNumber("weapons", "ammo", static_cast<float>(ammo[slot]));
    if (ammo[slot] > shownAmmo[slot]) ammoRose = true;
    shownAmmo[slot] = ammo[slot];
  }
  if (chargeLevel != shownChargeLevel) {
    if (hud != nullptr) hud->SendNumber("charge", "charge", chargeLevel);
    shownChargeLevel = chargeLevel;
  }
  previousHealth = health;
  return ammoRose;
}

int Player::CurrentAmmoSlot() const {
  const int kind = WeaponKind();
  return kind >= 1 && kind <= 4 ? kind - 1 : -1;
}

bool Player::IsFiringWeapon() {
  // The weapon's own animation names come with the weapon code; 139 and 140 are Vek's.
  if (currentWeapon == nullptr || !currentWeapon->DefRef->IsKind(DefKind::Weapon) || overlaySequence == nullptr) {
    return false;
  }
  return (Has(139) && overlaySequence == animationTable[139]) || (Has(140) && overlaySequence == animationTable[140]);
}

bool Player::IsWeaponSecondAttackOverlay() const { return false; }

bool Player::StartWeaponAttack(int control) {
  if (IsFiringWeapon() || currentWeapon == nullptr || !currentWeapon->DefRef->IsKind(DefKind::Weapon)) return false;
  if (control != 1 && control != 2) return false;
  const int kind = WeaponKind();
  static constexpr int kNeeded[5] = {0, 1, 5, 1, 1};
  if (kind == 0 || (kind >= 1 && kind <= 4 && ammo[kind - 1] >= kNeeded[kind])) {
    if (kind == 0) ++(control == 1 ? attackCount0 : attackCount1);
    (control == 1 ? attackRequest0 : attackRequest1) = true;
    return true;
  }
  return false;
}

void Player::StepVekWeaponAnimation(bool healthFell, bool ammoRose) {
  (void)ammoRose;
  if (grabber != nullptr) return;
  if (currentWeapon == nullptr && weaponPutAwayPending == 0 && weaponTakeOutPending == 0 && pendingWeapon == nullptr &&
      healthFell && health > 0.0f && onLadder == 0 && ledgeHang == 0) {
    PlayOverlayIndex(hitFacing < 0.0f ? 107 : 108, false);
  }
  if (overlayFinished && overlaySequence != nullptr) {
    StopOverlay();
    weaponPutAwayPending = weaponTakeOutPending = 0;
  }
}

}  // namespace zov::game

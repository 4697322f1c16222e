// The player's ammo counters, the weapon in the right hand, Vek's weapon attacks and the
// upper-body animation that carries them.
#include <algorithm>
#include <cstdint>

#include "audio/GameSound.h"
#include "characters/ChickenWalker.h"
#include "characters/Player.h"
#include "effects/Weapon.h"
#include "hud/Hud.h"
#include "hud/IngameEventTable.h"
#include "characters/CharacterDef.h"
#include "world/WeaponDef.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// By kind, or by ammo slot + 1; slot 4 therefore has no room.
constexpr int kAmmoCaps[6] = {0, 500, 200, 300, 400, 0};

// The guard for indexing `ammo` with a caller's number: five counters, 0 to 4. Kinds 1 to 4 use
// counters 0 to 3, that is kind - 1.
bool IsAmmoSlot(int slot) { return slot >= 0 && slot <= 4; }

// Null and an object of another class both come back as null, so callers need a single test.
Weapon* AsWeapon(GameObject* object) { return object != nullptr ? dynamic_cast<Weapon*>(object) : nullptr; }

}  // namespace

// `ammo` must point to the five counters. A weapon whose ammoSlot lies outside 0 to 4 sends -1 as
// its count, and so does an empty hand, which also sends an empty name.
void ShowWeaponOnHud(LevelData* level, GameObject* weapon, const std::int32_t* ammo) {
  Hud* hud = level != nullptr ? level->HudRef.get() : nullptr;
  if (hud == nullptr) return;
  if (Weapon* w = AsWeapon(weapon)) {
    hud->SendString("weapons", "select", w->DefRef->Name.c_str());
    const bool slotted = w->ammoSlot >= 0 && w->ammoSlot <= 4;
    hud->SendNumber("weapons", "ammo", slotted ? static_cast<float>(ammo[w->ammoSlot]) : -1.0f);
    return;
  }
  hud->SendString("weapons", "select", "");
  hud->SendNumber("weapons", "ammo", -1.0f);
}

// Gives -1 for an empty hand or an object that is no Weapon. It must differ from 0, since kind 0
// is a real weapon, one that needs no ammo.
int Player::WeaponKind() const {
  const Weapon* w = AsWeapon(currentWeapon);
  return w != nullptr ? w->kind : -1;
}

// The slots as the stepping code uses them: 0 carrying, 1 and 3 first attack standing and moving,
// 2 and 4 second attack, 5 take-out, 6 put-away. Null can mean no weapon, no name or no such
// sequence, so rule out a null overlay before comparing with the result.
ni::NiSequence* Player::WeaponAnimation(int slot) const {
  const Weapon* w = AsWeapon(currentWeapon);
  const char* name = w != nullptr ? w->GetAnimationName(slot) : nullptr;
  return name != nullptr ? FindSequence(name) : nullptr;
}

int Player::GetMaxAmmo(int kind) { return kind >= 1 && kind <= 4 ? kAmmoCaps[kind] : 0; }

// While the walker is active the amount becomes rockets, whatever the slot. Otherwise the sum
// stops at the cap: 480 in slot 0 plus 50 gives 500, not 530.
bool Player::AddAmmo(int slot, int amount) {
  if (walker != nullptr && walker->IsActive()) {
    walker->AddRockets(amount);
    return true;
  }
  // The unlimited value is a marker rather than a count, so adding to it or capping it would
  // destroy it.
  if (!IsAmmoSlot(slot) || ammo[slot] == kUnlimitedAmmo) return false;
  // A save may hold any count up to the int range: the sum is taken wide, so it cannot wrap.
  ammo[slot] = static_cast<int>(std::min<std::int64_t>(std::int64_t{ammo[slot]} + amount, kAmmoCaps[slot + 1]));
  return true;
}

// Unlike AddAmmo this sets the count as given, with no cap. The HUD is sent the counter of the
// pending weapon, which need not be the slot just set; the held weapon's counter is left to
// SyncHud.
void Player::SetPlayerAmmo(int slot, int amount) {
  if (!IsAmmoSlot(slot)) return;
  ammo[slot] = amount;
  const Weapon* pending = AsWeapon(pendingWeapon);
  if (pending != nullptr && IsAmmoSlot(pending->ammoSlot) && Level != nullptr && Level->HudRef) {
    Level->HudRef->SendNumber("weapons", "ammo", static_cast<float>(ammo[pending->ammoSlot]));
  }
}

// The old weapon is put away and unhooked before the new one goes in, so the hand carries one
// weapon node at a time.
void Player::EquipPlayerWeapon(GameObject* weapon) {
  auto* hand = model ? dynamic_cast<ni::NiNode*>(FindObjectByName(model.Get(), "R_HAND")) : nullptr;
  if (hand == nullptr) {
    // Without a hand nothing changes hands; only letting go is always possible, so that no
    // link outlives what it names.
    if (weapon == nullptr) currentWeapon = nullptr;
    return;
  }
  if (currentWeapon != nullptr) {
    if (Weapon* w = AsWeapon(currentWeapon); w != nullptr && currentWeapon->DefRef->IsKind(DefKind::Weapon)) w->PutAway();
    // The node may have been moved elsewhere meanwhile; it is detached only if it still hangs from
    // this hand.
    if (currentWeapon->Node && currentWeapon->Node->GetParent() == hand) hand->DetachChild(currentWeapon->Node.Get());
    currentWeapon = nullptr;
  }
  if (weapon != nullptr) {
    currentWeapon = weapon;
    if (weapon->Node) {
      // A scene node has one parent, so it leaves the old one first. The weapon's own Node
      // reference keeps it alive in between.
      if (ni::NiNode* old = weapon->Node->GetParent()) old->DetachChild(weapon->Node.Get());
      hand->AttachChild(weapon->Node.Get());
      if (Weapon* w = AsWeapon(weapon)) w->TakeOut();
    }
  }
}

// DeleteAll must come last: the held, pending and stowed links point at inventory objects and
// would dangle if they were still set. The pending flags go too, or the animation step would carry
// on with a weapon change that has lost its weapon.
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

// Compares each value with the one last shown and sends only changes. The shown values are updated
// even without a HUD, so a rise is reported once. The result is true if any counter rose,
// including one whose weapon is not in hand.
bool Player::SyncHud() {
  Hud* hud = Level != nullptr ? Level->HudRef.get() : nullptr;
  // The HUD takes a fraction: 50 of 200 is sent as 0.25. A maximum of 0 is skipped because it
  // would divide by zero.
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

// Kind 3 gives slot 2. The -1 for other kinds equals no slot, so SyncHud then sends no ammo
// number.
int Player::CurrentAmmoSlot() const {
  const int kind = WeaponKind();
  return kind >= 1 && kind <= 4 ? kind - 1 : -1;
}

// Tells an attack by the overlay that is set, not by a flag. A finished attack still counts until
// its overlay is replaced or stopped, which is why the animation step also asks for
// overlayFinished. The null test on the overlay comes first, since WeaponAnimation may return null
// and would match it.
bool Player::IsFiringWeapon() {
  if (currentWeapon == nullptr || !currentWeapon->DefRef->IsKind(DefKind::Weapon) || overlaySequence == nullptr) {
    return false;
  }
  for (int slot = 1; slot <= 4; ++slot) {
    if (WeaponAnimation(slot) == overlaySequence) return true;
  }
  return (Has(139) && overlaySequence == animationTable[139]) || (Has(140) && overlaySequence == animationTable[140]);
}

bool Player::IsWeaponSecondAttackOverlay() const {
  if (overlaySequence == nullptr) return false;
  return WeaponAnimation(2) == overlaySequence || WeaponAnimation(4) == overlaySequence;
}

// Only files a request; StepVekWeaponAnimation picks the overlay later, and no ammo is spent here.
// A running attack refuses a new one.
bool Player::StartWeaponAttack(int control) {
  if (IsFiringWeapon() || currentWeapon == nullptr || !currentWeapon->DefRef->IsKind(DefKind::Weapon)) return false;
  if (control != 1 && control != 2) return false;
  const int kind = WeaponKind();
  // The least ammo by kind: kind 2 with 4 rounds clicks and is refused, with 5 it fires.
  static constexpr int kNeeded[5] = {0, 1, 5, 1, 1};
  if (kind == 0 || (kind >= 1 && kind <= 4 && ammo[kind - 1] >= kNeeded[kind])) {
    if (kind == 0) ++(control == 1 ? attackCount0 : attackCount1);
    (control == 1 ? attackRequest0 : attackRequest1) = true;
    return true;
  }
  if (kind >= 1 && kind <= 4) PlayEmptyClick();
  return false;
}

// A sample that is already playing is not started again, so repeated tries do not pile up clicks.
// A sound number of 0 means the weapon has none.
void Player::PlayEmptyClick() {
  sound::GameSound* sound = Level != nullptr ? Level->GetSound() : nullptr;
  const Weapon* w = AsWeapon(currentWeapon);
  if (sound == nullptr || w == nullptr) return;
  const std::uint32_t empty = w->GetWeaponDef().EmptySound;
  if (empty != 0 && !sound->IsSamplePlaying(empty)) sound->PlaySoundAt(empty, GetTranslate(), false);
}

void Player::SwapEmptyGun() {
  const Weapon* w = AsWeapon(currentWeapon);
  if (w == nullptr || !w->DefRef->IsKind(DefKind::Weapon)) return;
  // The railgun (kind 3) is left in hand when empty.
  if ((w->kind != 1 && w->kind != 2 && w->kind != 4) || ammo[w->kind - 1] != 0) return;
  // Cycling only sets the pending weapon, so currentWeapon is still the empty gun and the click
  // that follows is its own.
  CycleWeapon(0);
  PlayEmptyClick();
}

// Only 1 cycles forward; any other value, such as the 0 from SwapEmptyGun, goes backward. The
// firing and charging sounds are stopped before the choice is made.
void Player::CycleWeapon(int direction) {
  if (characterType != 1 || Blocked() || grabStowedWeapon != nullptr) return;
  StopAndClearSound(&fireSound);
  StopAndClearSound(&chargeLoopSound);
  SelectCycledWeapon(direction == 1);
}

void Player::SelectCycledWeapon(bool forward) {
  // The cycling order is kinds 0, 1, 2, 4, 3. From kind 2, forward tries kind 4, then 3, 0 and 1.
  constexpr int kSlotOfKind[5] = {0, 1, 2, 4, 3};
  pendingWeapon = currentWeapon;
  Weapon* slots[5] = {};
  for (GameObject* o = inventory.NextObject(nullptr); o != nullptr; o = inventory.NextObject(o)) {
    Weapon* w = o->DefRef->IsKind(DefKind::Weapon) ? AsWeapon(o) : nullptr;
    if (w == nullptr || w->kind < 0 || w->kind > 4) continue;
    if (forward && w->kind == 1 && FindSequence("pistol_takeout") == nullptr) continue;
    // With two weapons of one kind, the later one in the inventory takes the place.
    slots[kSlotOfKind[w->kind]] = w;
  }
  const Weapon* held = AsWeapon(currentWeapon);
  // An empty hand starts at 4, so forward looks at place 0 first and backward at place 3.
  const int start = held != nullptr && held->kind >= 0 && held->kind <= 4 ? kSlotOfKind[held->kind] : 4;
  for (int step = 1; step < 5; ++step) {
    const int slot = forward ? (start + step) % 5 : (start - step + 5) % 5;
    if (slots[slot] == nullptr) continue;
    pendingWeapon = slots[slot];
    if (currentWeapon != nullptr) weaponPutAwayPending = 1;
    weaponTakeOutPending = 1;
    break;
  }
  // Nothing else was found, so the request is withdrawn; otherwise the held weapon would be taken
  // out again.
  if (pendingWeapon == currentWeapon) {
    pendingWeapon = nullptr;
    weaponPutAwayPending = weaponTakeOutPending = 0;
  }
}

void Player::OnPlayerItemPickedUp(GameObject* item) {
  if (item == nullptr) return;
  characterDef->ingameEvents.FireEvent(8, {item, nullptr}, MakeIngameEventContext());
  if (item->DefRef->IsKind(DefKind::Weapon)) {
    Weapon* w = AsWeapon(item);
    if (characterType != 1 || walker != nullptr || w == nullptr) return;
    // Ammo that comes with the weapon, by kind. With 150 rounds, kind 2 adds 100 and is cut from
    // 250 to its cap of 200.
    static constexpr int kAdded[5] = {0, 50, 100, 100, 100};
    if (w->kind >= 1 && w->kind <= 4 && ammo[w->kind - 1] != kUnlimitedAmmo) {
      ammo[w->kind - 1] =
          static_cast<int>(std::min<std::int64_t>(std::int64_t{ammo[w->kind - 1]} + kAdded[w->kind], kAmmoCaps[w->kind]));
    }
    // A picked-up weapon is switched to at once; an empty hand has nothing to put away first.
    if (currentWeapon != nullptr) weaponPutAwayPending = 1;
    pendingWeapon = item;
    weaponTakeOutPending = 1;
    ShowWeaponOnHud(Level, item, ammo);
  }
  // A quick load hands the inventory back item by item: the HUD shows none of them.
  if (!item->DefRef->Name.empty() && Level != nullptr && Level->HudRef && !Level->CollectablesLocked) {
    Level->HudRef->SendString("items", "show", item->DefRef->Name.c_str());
  }
}

// One chain of cases, the first match winning: put-away, take-out, the held weapon's attacks and
// reactions, then bare-handed hurt.
void Player::StepVekWeaponAnimation(bool healthFell, bool ammoRose) {
  if (grabber != nullptr) return;
  auto overlayLength = [&] { return GetSequenceDuration(overlaySequence); };
  // Leaves a sequence that is already set alone, so calling this every step does not restart it. A
  // null sequence changes nothing.
  auto playOverlay = [&](ni::NiSequence* sequence, bool loop) {
    if (sequence != nullptr && overlaySequence != sequence) PlayOverlay(sequence, loop);
  };
  auto scaleWeapon = [&](GameObject* weapon, float scale) {
    if (weapon != nullptr && weapon->Node) weapon->Node->local.scale = scale;
  };
  auto overlayIs = [&](int index) { return Has(index) && overlaySequence == animationTable[index]; };
  const bool hurt = healthFell && health > 0.0f && onLadder == 0 && ledgeHang == 0;
  if (weaponPutAwayPending != 0) {
    ni::NiSequence* away = WeaponAnimation(6);
    if (away != nullptr && overlaySequence == away && overlayFinished) {
      weaponPutAwayPending = 0;
      scaleWeapon(currentWeapon, 1.0f);
    } else if (AsWeapon(currentWeapon) != nullptr) {
      playOverlay(away, false);
      const float len = overlayLength();
      // The weapon shrinks as it goes: 0.2 into a 0.5 long overlay gives scale 0.6. The min stops
      // the ratio at 1 once the time is over.
      if (len > 0.0f) scaleWeapon(currentWeapon, std::fabs(1.0f - std::min(len, clock - overlayStart) / len));
    }
  } else if (weaponTakeOutPending != 0 || pendingWeapon != nullptr) {
    Weapon* pending = AsWeapon(pendingWeapon != nullptr ? pendingWeapon : currentWeapon);
    const char* name = pending != nullptr ? pending->GetAnimationName(5) : nullptr;
    ni::NiSequence* out = name != nullptr ? FindSequence(name) : nullptr;
    if (out != nullptr && overlaySequence == out && overlayFinished) {
      weaponTakeOutPending = 0;
      scaleWeapon(currentWeapon, 1.0f);
    } else {
      // The cleanup at the end clears both flags when the put-away overlay finishes. The pending
      // weapon alone then leads here, and the flag is raised again.
      weaponTakeOutPending = 1;
      playOverlay(out, false);
      const float len = overlayLength();
      if (len > 0.0f) scaleWeapon(currentWeapon, std::min(len, clock - overlayStart) / len);
    }
  } else if (Weapon* w = AsWeapon(currentWeapon)) {
    // Undoes a scale left by a weapon change that was cut short.
    scaleWeapon(w, 1.0f);
    const int kind = w->kind;
    static constexpr int kStart[5] = {-1, 145, 132, 166, 168};
    static constexpr int kLoop[5] = {-1, 144, 131, 165, 167};
    static constexpr int kRelease[5] = {-1, 223, 222, 221, 220};
    const bool moving = IsMoving();
    const bool airborne = IsJumpStarting() || IsJumping();
    if ((kind == 2 || kind == 3 || kind == 4) && (Plays(127) || Plays(161)) && !finished) {
      StopOverlay();
    } else if (kind >= 1 && kind <= 4 && (IsFiringAnimation() || overlayIs(kStart[kind]) || overlayIs(kLoop[kind]))) {
      // While held, the start animation runs out and the loop takes over. Letting go during the
      // start just stops the overlay; letting go later plays the release.
      if (attackHeld1 != 0) {
        if (!overlayIs(kStart[kind]) || overlayFinished) PlayOverlayIndex(kLoop[kind], true);
      } else if (overlayIs(kStart[kind]) && !overlayFinished) {
        StopOverlay();
      } else {
        if (kind == 4) rumble.Add(0.9f, 0.9f, 0.8f, 0);
        PlayOverlayIndex(kRelease[kind], false);
      }
    } else if (IsFiringWeapon() && !overlayFinished) {
    } else if (attackRequest0) {
      // The attack overlay follows the legs. Kind 1 keeps its standing attack, slot 1, while 21,
      // 138 or 13 plays, even when moving.
      if (moving && (Plays(22) || Plays(23))) {
        playOverlay(FindSequence("sidemove_hammer_attack1"), false);
      } else if (moving && (kind != 1 || (!Plays(21) && !Plays(138) && !Plays(13)))) {
        playOverlay(WeaponAnimation(3), false);
      } else {
        playOverlay(WeaponAnimation(1), false);
      }
    } else if (attackRequest1) {
      if (kind == 0) {
        playOverlay(WeaponAnimation(moving || IsJumpStarting() ? 4 : 2), false);
      } else if (kind >= 1 && kind <= 4) {
        PlayOverlayIndex(kStart[kind], false);
      }
    } else if (ammoRose && health > 0.0f) {
      PlayOverlayIndex(kind == 1 ? 141 : kind == 3 ? 162 : kind == 2 || kind == 4 ? 128 : -1, false);
      // The weapon's reload sound is its pick-up sound.
      if (Level != nullptr && Level->GetSound() != nullptr && w->GetWeaponDef().ReloadSound != 0) {
        Level->GetSound()->PlaySoundAt(w->GetWeaponDef().ReloadSound, GetTranslate(), false);
      }
    } else if (hurt) {
      // The sign of hitFacing picks one of a pair: kind 1 with 0.3 plays 143, with -0.3 plays 142.
      const bool second = hitFacing >= 0.0f;
      const int first = kind == 0 ? 107 : kind == 1 ? 142 : kind == 3 ? 163 : 129;
      PlayOverlayIndex(first + (second ? 1 : 0), false);
    } else if ((kind == 2 || kind == 4) && (moving || airborne || Plays(120) || Plays(126))) {
      StopOverlay();
    } else if (overlayIs(141) || overlayIs(128) || overlayIs(162) || overlayIs(142) || overlayIs(143) ||
               overlayIs(129) || overlayIs(130) || overlayIs(163) || overlayIs(164)) {
      // A reload or hurt reaction runs to its end before carrying resumes; once finished it falls
      // through to the cleanup below.
      if (!overlayFinished) return;
    } else if (moving || kind != 1) {
      if (kind == 0 && (moving || airborne || IsLanding())) {
        PlayOverlayIndex(225, true);
      } else if (kind != 2 && kind != 4) {
        playOverlay(WeaponAnimation(0), true);
      }
    } else if (overlaySequence != nullptr && overlaySequence == WeaponAnimation(0)) {
      StopOverlay();  // standing with the pistol: no overlay
    }
  } else if (hurt) {
    PlayOverlayIndex(hitFacing < 0.0f ? 107 : 108, false);
  }
  if (overlayFinished && overlaySequence != nullptr) {
    StopOverlay();
    weaponPutAwayPending = weaponTakeOutPending = 0;
  }
}

}  // namespace zov::game

#pragma once
#include <cstdint>
#include <vector>

#include "characters/RumbleTable.h"
#include "scene/NiLight.h"
#include "scene/NiMath.h"
#include "scene/NiPointer.h"

namespace zov::input {
class Pad;
}

namespace zov::game {

class CharacterDef;
class ChickenWalker;
class GameObject;
class LipSyncController;
class Owner;

// What the App's cheat actions and the camera use of the player character.
class Player {
 public:
  static constexpr float kFullHealth = 100.0f;
  static constexpr float kInvulnerableHealth = 55555.0f;

  virtual ~Player() = default;
  // Slot 0..4; updates the HUD when the selected weapon uses that slot.
  virtual void SetAmmo(int slot, int amount) = 0;
  // Switches the health between 55555 (invulnerable) and 100.
  virtual void ToggleInvulnerable() = 0;
  // The charge level is capped at 4.
  virtual void AddCharge(float amount) = 0;
  // The world position (the HUD's timer finds the player's place on the level's net).
  virtual ni::NiPoint3 GetTranslate() { return {}; }

  float health = kFullHealth;

  // --- Read by the camera; the player's movement update fills them each tick ---
  RumbleTable* rumble = nullptr;
  ChickenWalker* walker = nullptr;  // the ridden walker, null outside the walker ride
  std::int32_t type = 1;           // 1 to 3 the heroes, 4 the rodent ride
  ni::NiPoint3 position;           // world position of the player's node
  float cameraLook[2] = {};        // camera-look stick: horizontal, vertical
  ni::NiPoint3 aimPoint;
  float bodyHalfExtents[3] = {};   // the character body's half extents x, y, z
  float firstPersonHeight = 0.0f;  // eye height of the player's definition
  bool jumpingAboveStart = false;
  bool specialAnimation = false;   // one of the animations the chase waits for
  bool onGround = true;
  bool aimLock = false;
  bool ladderOrLedge = false;
  bool inWater = false;
  bool dying = false;
  bool idleAnimation = false;      // one of the idling animations plays
  bool controllable = true;

  // --- Saved progress and the session's per-frame calls; the player's combat and view
  // code fills them ---
  // Ammunition of slot 0..4.
  virtual int GetAmmo(int slot) {
    (void)slot;
    return 0;
  }
  // The carried objects, in inventory order; null while the player has no inventory.
  virtual Owner* GetInventory() { return nullptr; }
  virtual void ClearInventory() {}
  // Makes `weapon` (null: none) the weapon in hand.
  virtual void EquipWeapon(GameObject* weapon) { currentWeapon = weapon; }
  // The maximum health of the player's definition.
  virtual float GetMaxHealth() { return kFullHealth; }
  // The flag the definition's constructor sets; a progress text is applied with it clear.
  virtual void SetDefinitionFlag(bool value) { (void)value; }
  // The point the stage streaming follows: the position raised by the bound centre.
  virtual ni::NiPoint3 GetStreamPoint() { return GetTranslate(); }
  // Per rendered frame: the first-person view overlay, then the pre-render update.
  virtual void AdvanceViewOverlay(float frameTime) { (void)frameTime; }
  virtual void UpdateBeforeRender() {}

  float chargeLevel = 0.0f;  // 0 to 4
  GameObject* currentWeapon = nullptr;
  std::int32_t deaths = 0;  // times the health fell to 0

  // --- Read by the HUD portrait ---
  CharacterDef* characterDef = nullptr;  // the player's definition
  ni::NiPoint3 moveInput;                // x sideways, y forward, z turning; each in [-1, 1]
  LipSyncController* lipSync = nullptr;  // the lip-sync player of the face; the character owns it
  std::vector<ni::NiPointer<ni::NiLight>> lights;  // the lights of the character's light holder
  ni::NiPointer<ni::NiAmbientLight> Light;         // the light of the character alone

  // --- Read by the script natives and triggers ---
  input::Pad* pad = nullptr;            // null when the player has no pad
  std::uint32_t buttonMap[33] = {};     // game button of each pad action
  ni::NiPoint3 velocity;
};

}  // namespace zov::game

#pragma once
#include <cstdint>

#include "effects/Pickup.h"
#include "scene/NiMath.h"
#include "scene/NiNode.h"
#include "scene/NiPointer.h"

namespace zov::game {

class FlareDef;
class LaserDef;
class Player;
class SpriteEmitterDef;
class WeaponDef;

// The gun the player carries: a pickup with a second model for the hand, a state machine
// for taking out, putting away and firing, and the shot definitions of its kind, which the
// level's library owns and every weapon of that kind shares.
class Weapon : public Pickup {
 public:
  // The weapon's states, kept in the pickup's state field beside kLying and kDropping.
  static constexpr std::int32_t kBetween = 0;  // a timer ran out, the next state not yet entered
  static constexpr std::int32_t kTakingOut = 3;
  static constexpr std::int32_t kReady = 4;
  static constexpr std::int32_t kPuttingAway = 5;
  static constexpr std::int32_t kPutAway = 6;
  static constexpr std::int32_t kFiring = 7;
  static constexpr std::int32_t kIdleAfterTimer = 8;  // a next state that leaves the weapon in kBetween

  // The kinds (WeaponDef::WeaponKind).
  static constexpr std::int32_t kHammer = 0;
  static constexpr std::int32_t kPistol = 1;
  static constexpr std::int32_t kShotgun = 2;
  static constexpr std::int32_t kRailgun = 3;
  static constexpr std::int32_t kMachineGun = 4;

  // Finds or makes the shot definitions of the def's kind in the level's library.
  Weapon(LevelData* level, WeaponDef* def);
  ~Weapon() override;

  // Clones the lying model (in a stage) and the held model (once).
  void Init() override;
  // Runs the state timer, then the pickup's timers. Always true.
  bool Update() override;
  void OnAttach() override;
  void OnDetach() override;

  // Fires by kind and charge from the muzzle pose; the rotation's first column aims.
  // charge runs from 0 to 4. Spends the holder's ammo and plays the fire sounds.
  void Fire(const ni::NiPoint3& position, const ni::NiMatrix3& rotation, int charged, float charge);
  // Fires from the tip (or the holder) when ready; false when not ready or without holder.
  bool FireRequest(int charged);
  // False when already taking out or ready; else started, or queued behind the timer.
  bool TakeOut() override;
  // False when already putting away or put away; else started, or queued behind the timer.
  bool PutAway() override;
  // World pose of the held model's "tip" node; zero without one.
  ni::NiPoint3 GetTipPosition();
  ni::NiMatrix3 GetTipRotation();
  // The def's animation name of slot 0 to 6 (idle, fire 1, fire 2, move attack 1 and 2,
  // take out, put away); null above 6 or when empty.
  const char* GetAnimationName(int slot) const;
  // The shots a charge buys: min(ammo, int(charge x 2 + 1)).
  static int GetChargeShots(int ammo, float charge);

  WeaponDef& GetWeaponDef() const;
  // The player whose inventory holds the weapon, or null.
  Player* GetHolder() const;

  std::int32_t ammoSlot = -1;  // the holder's ammo counter, kind - 1; -1 for none
  ni::NiPointer<ni::NiNode> pickupModel;  // while lying in a stage
  ni::NiPointer<ni::NiNode> heldModel;    // its "tip" child is the muzzle
  float stateTimer = 0.0f;                // seconds; no state change starts while above 0
  std::int32_t nextState = kLying;
  std::int32_t kind = kHammer;
  std::uint32_t takeOutVoice = 0;
  LaserDef* primaryLaser = nullptr;  // owned by the level's library
  LaserDef* chargedLaser = nullptr;
  SpriteEmitterDef* muzzleParticles[2] = {nullptr, nullptr};  // shotgun; the first is spawned
  FlareDef* muzzleFlare = nullptr;                             // pistol and machine gun
  float value = 0.0f;                                          // the def's extra value
  std::uint8_t barrelToggle = 0;                               // flips after every shotgun shot

 private:
  void StartTakeOut();
  void StartPutAway();
  void FireShotgun(Player& holder, const ni::NiPoint3& position, const ni::NiMatrix3& rotation, int charged,
                   float charge);
  std::uint32_t PlayFireSound(Player& holder, std::uint32_t sound, const ni::NiPoint3& position);
  void SpawnMuzzleFlare(const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  // Spawns the def as a named shot; credits the holder when the weapon is carried.
  GameObject* SpawnShot(LaserDef* def, Player& holder, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                        const char* name);
};

}  // namespace zov::game

// Player, ride and special-character natives: the rodent ride, the walker, the cannon, the
// Player's ammo and rumble, and the level's scripted war machines and bosses.
#include <cmath>
#include <cstdint>

#include "base/CaseInsensitiveCompare.h"
#include "characters/Cannon.h"
#include "characters/CharacterDef.h"
#include "characters/ChickenWalker.h"
#include "characters/Player.h"
#include "characters/RatRide.h"
#include "npcs/BossKinds.h"
#include "npcs/TankKinds.h"
#include "npcs/TurretKinds.h"
#include "script/NativeCalls.h"
#include "script/TriggerManager.h"
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "world/LevelData.h"

namespace zov::script::natives {
namespace player_rows {
namespace {

game::Player* LevelPlayer(NativeContext& context) {
  game::LevelData* level = context.level;
  return level != nullptr ? level->Player : nullptr;
}

// The rodent's ride, for a Player that is the rodent.
game::RatRide* PlayerRide(NativeContext& context) {
  game::Player* player = LevelPlayer(context);
  return player != nullptr && player->characterType == 4 ? player->ratRide : nullptr;
}

game::ChickenWalker* PlayerWalker(NativeContext& context) {
  game::Player* player = LevelPlayer(context);
  return player != nullptr ? player->walker : nullptr;
}

bool SetRodentSpeed(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  if (game::RatRide* ride = PlayerRide(context)) ride->speedScale = NativeArgs(address).Float(0);
  return true;
}

bool SetRodentCam(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  if (game::RatRide* ride = PlayerRide(context)) ride->SetCameraPreset(NativeArgs(address).Int(0));
  return true;
}

// ZsSetRumbleDisabled (off): the motors stop at once, even while rumble is switched off.
bool SetRumbleDisabled(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  if (level == nullptr) return true;
  if (level->Pads != nullptr && level->Pads->active != nullptr) level->Pads->active->SetRumble(0.0f, 0.0f, true);
  if (level->Player != nullptr) level->Player->rumbleOff = static_cast<std::uint8_t>(args.Word(0) & 0xff);
  return true;
}

bool ControlChicken(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  game::ChickenWalker* walker = PlayerWalker(context);
  if (walker == nullptr) return true;
  if (NativeArgs(address).Bool(0)) walker->Activate("ChickenNet");
  else walker->Deactivate();
  return true;
}

bool SetChickenSpeed(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  if (game::ChickenWalker* walker = PlayerWalker(context)) walker->speed = NativeArgs(address).Float(0);
  return true;
}

bool SetChickenSleep(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  if (game::ChickenWalker* walker = PlayerWalker(context)) walker->asleep = NativeArgs(address).Bool(0);
  return true;
}

// ZsSetChickenShake (amount): every call shakes for two seconds again.
bool SetChickenShake(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  if (game::ChickenWalker* walker = PlayerWalker(context)) walker->SetShake(NativeArgs(address).Float(0));
  return true;
}

bool GetAmmoPlayer(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Player* player = LevelPlayer(context);
  args.ReturnInt(player != nullptr ? player->GetWeaponAmmo(player->WeaponKind()) : 0);
  return true;
}

bool GetMaxAmmoPlayer(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Player* player = LevelPlayer(context);
  args.ReturnInt(player != nullptr ? game::Player::GetMaxAmmo(player->WeaponKind()) : 0);
  return true;
}

// ZsAddChickenRockets (n): n is signed, so a script takes rockets away with a negative n.
bool AddChickenRockets(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  game::ChickenWalker* walker = PlayerWalker(context);
  if (walker == nullptr) return true;
  walker->AddRockets(static_cast<std::int32_t>(NativeArgs(address).Word(0)));
  return true;
}

// ZsShieldTurret (target, on): only a generic NPC of the "gunturret" definition.
bool ShieldTurret(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Character* character = ResolveCharacter(context, args.Word(0));
  if (character == nullptr || character->characterDef == nullptr ||
      !character->characterDef->IsKind(game::DefKind::GenericNpc) ||
      ToLowerCopy(character->characterDef->Name.c_str()) != "gunturret") {
    return true;
  }
  if (auto* turret = dynamic_cast<game::GunTurret*>(character)) turret->SetShield(args.Bool(1));
  return true;
}

// The Destructor a target names: a character of the "destructor" definition, in any case.
game::Destructor* DestructorArg(NativeContext& context, std::uint32_t nameAddr) {
  game::Character* character = ResolveCharacter(context, nameAddr);
  if (character == nullptr || character->characterDef == nullptr ||
      !EqualsIgnoreCase(character->characterDef->Name, "destructor")) {
    return nullptr;
  }
  return dynamic_cast<game::Destructor*>(character);
}

bool RearmDestructor(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  if (game::Destructor* destructor = DestructorArg(context, NativeArgs(address).Word(0))) destructor->Rearm();
  return true;
}

// ZsFireDestructorMissile (target, aim target).
bool FireDestructorMissile(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Destructor* destructor = DestructorArg(context, args.Word(0));
  if (destructor == nullptr) return true;
  if (game::Trigger* aim = ResolveTarget(context, args.Word(1))) destructor->FireMissile(aim);
  return true;
}

// ZsFirePrimary (target, aim target, animation name): the Destructor's (type 14) primary
// attack toward the aim.
bool FirePrimary(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Character* character = ResolveCharacter(context, args.Word(0));
  if (character == nullptr || character->characterType != 14) return true;
  auto* npc = dynamic_cast<game::GenericNpc*>(character);
  game::Trigger* aim = ResolveTarget(context, args.Word(1));
  if (npc == nullptr || aim == nullptr) return true;
  npc->PlayAnimationAt(args.Word(2) != 0 ? args.String(2) : nullptr, aim);
  return true;
}

// ZsFireCannon (target, x, y, z): the boss's cannon order along the unit direction. Another
// character of type 5 has no cannon: the row is reported, and counts as carried out.
bool FireCannon(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::Character* character = ResolveCharacter(context, args.Word(0));
  if (character == nullptr || character->characterType != 5) return true;
  const ni::NiPoint3 d{args.Float(1), args.Float(2), args.Float(3)};
  const float length = std::sqrt(d.Dot(d));
  // A zero (or not finite) direction stays zero rather than turning into NaNs.
  const ni::NiPoint3 direction = length > 0.0f && std::isfinite(length) ? d * (1.0f / length) : ni::NiPoint3{};
  if (auto* boss = dynamic_cast<game::OrlamBoss*>(character)) boss->FireCannon(direction);
  else ReportNotPortedNative(row);
  return true;
}

bool ConstantOne(NativeContext&, const NativeInfo&, std::uint32_t address) {
  NativeArgs(address).ReturnInt(1);
  return true;
}

bool ConstantZero(NativeContext&, const NativeInfo&, std::uint32_t address) {
  NativeArgs(address).ReturnInt(0);
  return true;
}

// ZsGetTank (target) -> handle: the tank for the class-10 natives; the last tank found stays
// when the target is another character.
bool GetTank(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Character* character = ResolveCharacter(context, args.Word(0));
  const bool tank = character != nullptr && character->characterDef != nullptr &&
                    ToLowerCopy(character->characterDef->Name.c_str()) == "tank";
  if (tank) context.tank = character;
  args.ReturnWord(tank ? kTankHandle : 0);
  return true;
}

bool GetCannonCtrl(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs(address).ReturnWord(GetPlayerCannon(context) != nullptr ? kCannonHandle : 0);
  return true;
}

constexpr NativeEntry kEntries[] = {
    {0, 126, SetRodentSpeed},
    {0, 127, SetRodentCam},
    {0, 129, SetRumbleDisabled},
    {0, 130, ControlChicken},
    {0, 131, SetChickenSpeed},
    {0, 132, SetChickenSleep},
    {0, 133, SetChickenShake},
    {0, 134, ShieldTurret},
    {0, 135, GetAmmoPlayer},
    {0, 136, GetMaxAmmoPlayer},
    {0, 137, AddChickenRockets},
    {0, 138, RearmDestructor},
    {0, 139, FireDestructorMissile},
    {0, 140, FirePrimary},
    {0, 141, FireCannon},
    {0, 142, ConstantOne},
    {0, 143, GetTank},
    {0, 153, ConstantZero},
    {0, 154, ConstantOne},
    {0, 155, GetCannonCtrl},
};

}  // namespace
}  // namespace player_rows

std::span<const NativeEntry> PlayerNatives() { return player_rows::kEntries; }

}  // namespace zov::script::natives

#include "characters/PlayerDef.h"

#include <cstdio>
#include <string>

#include "characters/Player.h"
#include "scene/StreamService.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

struct SoundRow {
  std::int32_t kind;
  const char* path;
};

constexpr SoundRow kVekSounds[] = {
    {60, "Sounds/Weapons/Hammer swing 1.wav"},
    {60, "Sounds/Weapons/Hammer swing 2.wav"},
    {31, "Sounds/Weapons/Hit-glass.wav"},
    {32, "Sounds/Weapons/Hit-hard-1.wav"},
    {32, "Sounds/Weapons/Hit-hard-2.wav"},
    {33, "Sounds/Weapons/Hit-metal-1.wav"},
    {33, "Sounds/Weapons/Hit-metal-2.wav"},
    {35, "Sounds/Weapons/Hit-wood-1.wav"},
    {35, "Sounds/Weapons/Hit-wood-2.wav"},
    {30, "Sounds/Weapons/Hit-bulletproof.wav"},
    {69, "Sounds/Level1/Vek/Vek-grab.wav"},
    {50, "Sounds/Level1/Vek/Vek-jump-land.wav"},
    {51, "Sounds/Level1/Vek/Vek-jump-up.wav"},
    {70, "Sounds/Level1/Vek/Vek-climb.wav"},
    {78, "Sounds/Level1/Vek/Vek-die-land.wav"},
    {77, "Sounds/Level1/Vek/Vek-electrified_loop.wav"},
    {71, "Sounds/Weapons/Change-Weapon.wav"},
    {114, "Sounds/Pickups/Pickup_Ammo.wav"},
    {115, "Sounds/Pickups/Pickup_Ammo_Big.wav"},
    {116, "Sounds/Pickups/Pickup_Weapon.wav"},
    {117, "Sounds/Pickups/Pickup_collectible.wav"},
    {118, "Sounds/Pickups/Pickup_money.wav"},
    {119, "Sounds/Pickups/Pickup_glabb.wav"},
    {120, "Sounds/Pickups/Pickup_glabb_big.wav"},
    {122, "Sounds/Pickups/Pickup_ChargeUp.wav"},
    {123, "Sounds/Pickups/Pickup_ExtraLife.wav"},
    {74, "sounds/level1/sewers/watersplash.wav"},
};

constexpr SoundRow kYsselSounds[] = {
    {41, "Sounds/Level3/YSSEL/Kick-rock.wav"},
    {42, "Sounds/Level3/YSSEL/Kick-metal.wav"},
    {44, "Sounds/Level3/YSSEL/Kick-skeleton.wav"},
    {43, "Sounds/Level3/YSSEL/Kick-humaniod.wav"},
    {37, "Sounds/Level3/YSSEL/Punch-rock.wav"},
    {38, "Sounds/Level3/YSSEL/Punch-metal-1.wav"},
    {40, "Sounds/Level3/YSSEL/Punch-skeleton.wav"},
    {39, "Sounds/Level3/YSSEL/Punch-humanoid-1.wav"},
    {39, "Sounds/Level3/YSSEL/Punch-humanoid-2.wav"},
    {55, "Sounds/Level3/YSSEL/Sw-Kick.wav"},
    {56, "Sounds/Level3/YSSEL/Sw-Kick-Charge.wav"},
    {57, "Sounds/Level3/YSSEL/Sw-Punch.wav"},
    {58, "Sounds/Level3/YSSEL/Sw-Punch-Charge.wav"},
    {59, "Sounds/Level3/YSSEL/Sw-Roundhouse.wav"},
    {85, "Sounds/Level3/YSSEL/Sw-BackFlip.wav"},
    {86, "Sounds/Level3/YSSEL/Sw-Roll.wav"},
    {87, "Sounds/Level3/YSSEL/Sw-BackFlipKick.wav"},
    {69, "Sounds/Level3/YSSEL/Yssel-grab.wav"},
    {50, "Sounds/Level3/YSSEL/Yssel-jump-land.wav"},
    {51, "Sounds/Level3/YSSEL/Yssel-jump-up.wav"},
    {70, "Sounds/Level3/YSSEL/Yssel-climb.wav"},
    {77, "Sounds/Level3/YSSEL/Yssel-electrified_loop.wav"},
    {78, "Sounds/Level3/YSSEL/Yssel-die-land.wav"},
    {117, "Sounds/Pickups/Pickup_collectible.wav"},
    {118, "Sounds/Pickups/Pickup_goldbar.wav"},
    {119, "Sounds/Pickups/Pickup_pills.wav"},
    {120, "Sounds/Pickups/Pickup_pills_big.wav"},
    {122, "Sounds/Pickups/Pickup_ChargeUp.wav"},
    {123, "Sounds/Pickups/Pickup_ExtraLife.wav"},
    {73, "Sounds/Level3/Generic/Fall-in-lava.wav"},
    {127, "sounds/level3/yssel/Blades-impact.wav"},
};

constexpr SoundRow kKrossoSounds[] = {
    {61, "Sounds/Level2/Krosso/Charge-Attack.wav"},
    {62, "Sounds/Level2/Krosso/Flame-Start.wav"},
    {63, "Sounds/Level2/Krosso/Flame-Loop.wav"},
    {64, "Sounds/Level2/Krosso/Flame-End.wav"},
    {65, "Sounds/Level2/Krosso/Flame-BackSpin.wav"},
    {66, "Sounds/Level2/Krosso/Spin-Attack.wav"},
    {68, "Sounds/Level2/Krosso/Start-Arse-Slam.wav"},
    {67, "Sounds/Level2/Krosso/Arse-slam.wav"},
    {36, "Sounds/Level2/Krosso/Hit-Humaniod-1.wav"},
    {36, "Sounds/Level2/Krosso/Hit-Humaniod-2.wav"},
    {36, "Sounds/Level2/Krosso/Hit-Humaniod-3.wav"},
    {36, "Sounds/Level2/Krosso/Hit-Humaniod-4.wav"},
    {69, "Sounds/Level2/Krosso/Krosso-grab.wav"},
    {50, "Sounds/Level2/Krosso/Krosso-jump-land.wav"},
    {51, "Sounds/Level2/Krosso/Krosso-jump-up.wav"},
    {70, "Sounds/Level2/Krosso/Krosso-climb.wav"},
    {102, "Sounds/Level2/Krosso/KrossoSquashed.wav"},
    {76, "Sounds/Level2/Krosso/Grinderloop-noisy.wav"},
    {77, "Sounds/Level2/Krosso/Krosso-electrified_loop.wav"},
    {78, "Sounds/Level2/Krosso/Krosso-die-land.wav"},
    {33, "Sounds/Level2/Krosso/Hit-Metal-1.wav"},
    {33, "Sounds/Level2/Krosso/Hit-Metal-2.wav"},
    {34, "Sounds/Level2/Krosso/Hit-Rock-1.wav"},
    {34, "Sounds/Level2/Krosso/Hit-Rock-2.wav"},
    {45, "Sounds/Level2/Krosso/Foot-Gravel-1.wav"},
    {45, "Sounds/Level2/Krosso/Foot-Gravel-2.wav"},
    {45, "Sounds/Level2/Krosso/Foot-Gravel-3.wav"},
    {45, "Sounds/Level2/Krosso/Foot-Gravel-4.wav"},
    {46, "Sounds/Level2/Krosso/Foot-Metal-1.wav"},
    {46, "Sounds/Level2/Krosso/Foot-Metal-2.wav"},
    {46, "Sounds/Level2/Krosso/Foot-Metal-3.wav"},
    {46, "Sounds/Level2/Krosso/Foot-Metal-4.wav"},
    {49, "Sounds/Level2/Krosso/Foot-Wood-1.wav"},
    {49, "Sounds/Level2/Krosso/Foot-Wood-2.wav"},
    {49, "Sounds/Level2/Krosso/Foot-Wood-3.wav"},
    {49, "Sounds/Level2/Krosso/Foot-Wood-4.wav"},
    {117, "Sounds/Pickups/Pickup_collectible.wav"},
    {118, "Sounds/Pickups/Pickup_gems.wav"},
    {119, "Sounds/Pickups/Pickup_beer.wav"},
    {120, "Sounds/Pickups/Pickup_beer_big.wav"},
    {122, "Sounds/Pickups/Pickup_ChargeUp.wav"},
    {123, "Sounds/Pickups/Pickup_ExtraLife.wav"},
    {75, "Sounds/Level2/Generic/quicksand_obj_sink.wav"},
};

constexpr SoundRow kRatSounds[] = {
    {51, "Sounds/Level4/PlumgartOnRat/Jump.wav"},
    {20, "Sounds/Level4/PlumgartOnRat/Breathe-loop.wav"},
    {16, "Sounds/Level4/PlumgartOnRat/Noise-1.wav"},
    {0, "Sounds/Level4/PlumgartOnRat/Crashing.wav"},
    {98, "Sounds/Level4/PlumgartOnRat/Crash-Log.wav"},
    {99, "Sounds/Level4/PlumgartOnRat/Crash-Root.wav"},
    {100, "Sounds/Level4/PlumgartOnRat/Crash-Thorn.wav"},
    {101, "Sounds/Level4/PlumgartOnRat/Crash-Land.wav"},
    {105, "Sounds/Level4/PlumgartOnRat/Falling.wav"},
    {83, "Sounds/Level4/PlumgartOnRat/Leaves-Bush.wav"},
    {82, "Sounds/Level4/PlumgartOnRat/Leaves-Tree.wav"},
    {118, "Sounds/Pickups/Pickup_money.wav"},
    {74, "Sounds/Level4/PlumgartOnRat/Splash.wav"},
};

template <std::size_t N>
void AddSoundRows(CharacterDef& def, const SoundRow (&rows)[N], LevelData& level) {
  for (const SoundRow& row : rows) {
    const std::uint32_t sound = level.LoadSound ? level.LoadSound(row.path, 0) : 0;
    def.AddSoundEvent(sound, row.kind);
  }
}

}  // namespace

const char* PlayerDef::ModelNameFor(const std::string& defName) {
  switch (PlayerTypeFromName(defName)) {
    case 1: return "Vek";
    case 2: return "Yssel";
    case 3: return "Krosso";
    case 4: return "PlumgartRat";
    default: return "Player";
  }
}

GameObject* PlayerDef::SpawnPlayer(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                   const ni::NiMatrix3& rotation, const char* instanceName) {
  const bool hasModel = static_cast<bool>(Model);
  if (stream::Service* service = stream::CurrentService()) {
    service->Trace("SPAWN " + Name + (hasModel ? " 1" : " 0"));
  }
  RequestLoad();
  const std::string modelName = ModelNameFor(Name);
  auto* player = new Player(level, *this, position, rotation, modelName);
  if (modelName == "Vek") {
    AddSoundRows(*this, kVekSounds, level);
  } else if (modelName == "Yssel") {
    AddSoundRows(*this, kYsselSounds, level);
  } else if (modelName == "Krosso") {
    AddSoundRows(*this, kKrossoSounds, level);
  } else if (modelName == "PlumgartRat") {
    AddSoundRows(*this, kRatSounds, level);
  }
  player->SetOwner(owner);
  if (hasModel) player->Init();
  if (instanceName != nullptr) player->SetName(instanceName);
  return player;
}

}  // namespace zov::game

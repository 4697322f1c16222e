#pragma once
// Seams through which the world code reaches Def kinds, effects and characters that live in
// libraries above it. Each of those libraries installs its own at start; tests install
// fakes. An unset hook takes the path on which nothing is made.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "scene/NiMath.h"
#include "world/DefLibrary.h"

namespace zov::ni {
class NiAVObject;
class NiCamera;
}  // namespace zov::ni

namespace zov::game {

class Def;
class GameObject;
class LevelData;
class Owner;
class Player;
class SMarkFactoryDef;
struct LevelServices;

namespace hooks {

// "CharacterDef::" nodes: the PlayerDef, SimpleNPCDef or GenericNPCDef of that name.
inline std::function<std::unique_ptr<Def>(const std::string& name)> CreateCharacterDef;
// The per-kind tuning of a new GenericNPCDef (only when the services name a level).
inline std::function<void(Def& def, const LevelServices* services, LevelData* level, const std::string& levelName,
                          DefLibrary::DefList& defs)>
    ApplyGenericNpcTuning;
// The per-kind tuning of a new SimpleNPCDef.
inline std::function<void(Def& def)> ApplySimpleNpcTuning;
// A new character Def keeps the services and starts loading its archive.
inline std::function<void(Def& def, const LevelServices* services)> RequestCharacterLoad;

// Makes the effect Def of a name of the effects scene's list and adds it to the Defs.
inline std::function<void(const std::string& name, LevelData* level, DefLibrary::DefList& defs)> CreateEffectDef;
// The level's ExplosionDef.
inline std::function<std::unique_ptr<Def>(const LevelServices* services)> CreateExplosionDef;
// The level's mark effect over the factory, with its number of mark slots.
inline std::function<std::unique_ptr<GameObject>(LevelData* level, SMarkFactoryDef* factory, int slots,
                                                 const char* name)>
    CreateMarkEffect;

// Def::Spawn of the world-object Defs, each filled by the code of the objects it makes.
using SpawnFunction = std::function<GameObject*(Def& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                                const ni::NiMatrix3& rotation, const char* instanceName)>;
inline SpawnFunction SpawnStatic;
inline SpawnFunction SpawnDebris;
inline SpawnFunction SpawnDestructable;
inline SpawnFunction SpawnPickup;
inline SpawnFunction SpawnPowerup;
inline SpawnFunction SpawnCharge;
inline SpawnFunction SpawnAmmo;
inline SpawnFunction SpawnWeapon;

// Character::PlaySoundEvent on the level's player: (kind, point, flags, variant, node).
inline std::function<std::uint32_t(Player& player, int kind, const ni::NiPoint3* point, std::uint32_t flags,
                                   int variant, ni::NiAVObject* node)>
    PlayPlayerSoundEvent;

// Widens a camera whose frustum was made for 4:3 to the screen's aspect (the App's).
inline std::function<void(ni::NiCamera& camera)> WidenScreenCamera;

}  // namespace hooks
}  // namespace zov::game

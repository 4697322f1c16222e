#pragma once
// Seams through which the world code reaches Def kinds, effects and characters that live in
// libraries above it. Each of those libraries installs its own at start; tests install
// fakes. An unset hook takes the path on which nothing is made.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/NiMath.h"
#include "world/DefLibrary.h"

namespace zov::ni {
class NiAVObject;
class NiCamera;
class NiGeometry;
class NiRenderer;
}  // namespace zov::ni

namespace zov::game {

class AiAgent;
class Character;
class Def;
class FaderTitleText;
class GameObject;
class Hud;
class ScriptTriggers;
class Stage;
class LevelData;
class TriggerManager;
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
// The per-kind tuning of a new SimpleNPCDef (its sounds come through the services).
inline std::function<void(Def& def, const LevelServices* services)> ApplySimpleNpcTuning;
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
// GenericNPCDef::Spawn, the NPC factory of the NPC classes.
inline SpawnFunction SpawnGenericNpc;
// SimpleNPCDef::Spawn, the kamikaze wasp.
inline SpawnFunction SpawnSimpleNpc;

// Character::PlaySoundEvent on the level's player: (kind, point, flags, variant, node).
inline std::function<std::uint32_t(Player& player, int kind, const ni::NiPoint3* point, std::uint32_t flags,
                                   int variant, ni::NiAVObject* node)>
    PlayPlayerSoundEvent;

// --- Level loading and stages ---

// The level's HUD of the load steps: a new Hud on the level with the file reader, its
// elements made for the level name. Unset: the level has no HUD.
inline std::function<std::shared_ptr<Hud>(LevelData& level,
                                          const std::function<bool(const std::string&, std::vector<std::uint8_t>&)>& readFile,
                                          const std::string& levelName)>
    CreateHud;
// The level's trigger table. Unset: the level has none.
inline std::function<std::shared_ptr<TriggerManager>(LevelData& level)> CreateTriggerManager;
// The level's script triggers. Unset: none.
inline std::function<std::shared_ptr<ScriptTriggers>(LevelData& level)> CreateScriptTriggers;
// The line of text under the fader's title image. Unset or null: no title is drawn.
inline std::function<std::unique_ptr<FaderTitleText>(ni::NiRenderer* renderer,
                                                     const std::function<bool(const std::string&, std::vector<std::uint8_t>&)>& readFile)>
    CreateFaderTitleText;
// The PlayerDef the "Start" waypoint spawns from when the level has none named like it.
inline std::function<std::unique_ptr<Def>(const std::string& name)> CreatePlayerDef;
// The rodent ride learns the ride paths of a stage that arrived.
inline std::function<void(Player& player, Stage& stage)> AddRatRidePath;

// What the stage's pickup collection reads of a pickup object; false: the object is no
// pickup. `distanceSquared` is stored on the pickup when it is offered.
struct PickupFacts {
  bool canBePickedUp = false;
  bool alwaysCollect = false;
  int amount = 0;            // whole amount (ammo)
  float floatAmount = 0.0f;  // amount of a powerup
};
inline std::function<bool(GameObject& pickup, PickupFacts& facts)> ReadPickup;
inline std::function<void(GameObject& pickup, float distanceSquared)> StorePickupDistance;
// A pickup's two id numbers.
inline std::function<void(GameObject& pickup, std::uint32_t a, std::uint32_t b)> SetPickupIds;
// A weapon that joined the player's inventory is taken out.
inline std::function<void(GameObject& weapon)> TakeOutWeapon;
// What the collection reads of the player; false: no collection happens.
struct PlayerFacts {
  GameObject* object = nullptr;  // the player's character
  Owner* inventory = nullptr;
  float maxHealth = 100.0f;
  float chargeLevel = 0.0f;
};
inline std::function<bool(Player& player, PlayerFacts& facts)> ReadPlayer;
// RechargeEffectDef::SpawnAtPlayer of the level's "RechargeEff" Def; false when the Def is
// no RechargeEffectDef (nothing is spawned).
inline std::function<bool(Def& def, LevelData& level, Stage* stage, const char* name, int kind)> SpawnRechargeEffect;
// A mesh emitter spawned for "NiData_ElectricSparks" emits from the marked object.
inline std::function<void(GameObject& effect, ni::NiAVObject& mesh)> SetEmitterMesh;
// LiquidDef::CreateLiquid; false when the Def is no LiquidDef.
inline std::function<bool(Def& def, LevelData& level, Stage* owner, ni::NiGeometry& geometry, float a, float b,
                          float c)>
    CreateLiquid;
// EmitterInstance::PlayLoopSound; false when the object is no emitter.
inline std::function<bool(GameObject& effect, std::uint32_t sound, float maxDistance, float minDistance)>
    PlayEmitterLoopSound;
// Static::ResetMotion of a static after a respawn.
inline std::function<void(GameObject& object)> ResetStaticMotion;
// game::CreateRippleDef: a new ripple Def of the name in the level's library (the texture
// by name, the height offset given); null when unset. The characters' liquids make
// "Character_Ripple" with it.
inline std::function<Def*(LevelData& level, const char* name, const char* textureName, float heightOffset)>
    CreateRippleDef;
// RippleDef::SpawnRipple of a ripple Def: position, rotation, peak, start and final half
// sizes x and z, height offset (FLT_MAX: the Def's own). Unset: no ripple.
inline std::function<GameObject*(Def& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                 const ni::NiMatrix3& rotation, float peak, float startX, float startZ, float finalX,
                                 float finalZ, float heightOffset)>
    SpawnRipple;

// Widens a camera whose frustum was made for 4:3 to the screen's aspect (the App's).
inline std::function<void(ni::NiCamera& camera)> WidenScreenCamera;

// --- Saved progress ---

// Whether a carried object is a Weapon object. Unset: none is.
inline std::function<bool(GameObject& object)> IsWeapon;
// A weapon carried from a saved text that is not in hand is put away.
inline std::function<void(GameObject& weapon)> PutAwayWeapon;

// --- Noises the AI hears ---
// LevelData::AlertAiAgents: the AI installs the hearing of its active agents. Unset: no
// agent hears anything.
inline std::function<void(LevelData& level, const ni::NiPoint3& point, float strength)> AlertAiAgents;
// The AI agent of a character made below the AI's library (the Player): a new agent the
// character owns. Unset: the character has no agent.
inline std::function<AiAgent*(LevelData& level, Character& owner)> MakeAiAgent;
// --- Checkpoints (LevelData::QuickSave and QuickLoad) ---
// Player::ResetForRespawn. Unset: the player is not reset.
inline std::function<void(Player& player)> ResetPlayerForRespawn;
// Switches the player definition's in-game event table off or on.
inline std::function<void(Player& player, bool enabled)> EnablePlayerEvents;
// The counter events of the player definition's table pick their line again.
inline std::function<void(Player& player)> RefreshPlayerCounterEvents;
// A pickup's id text; false for an object that is no pickup or has no id.
inline std::function<bool(GameObject& pickup, std::string& id)> ReadPickupId;
// Pickup::SetId on a pickup; other objects are left alone.
inline std::function<void(GameObject& pickup, const char* id)> WritePickupId;
// Pickup::StoreState on a pickup; other objects are left alone.
inline std::function<void(GameObject& pickup, std::uint8_t state)> StorePickupState;

}  // namespace hooks
}  // namespace zov::game

#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "audio/GameSound.h"
#include "scene/NiMath.h"

namespace zov::game {
class AiAgent;
class AiCommandList;
class AiGroup;
class Character;
class FireCircleDef;
class GameObject;
class LevelData;
class LevelTriggerManager;
class Owner;
class SpriteEmitterDef;
class Stage;
class Trigger;
class TriggerVolume;
struct Waypoint;
}  // namespace zov::game

namespace zov::script {

// What the natives keep between calls, for the one bound level. Pointers to level things
// are read through the accessors below, which answer null once the thing is gone.
struct NativeContext {
  game::LevelData* level = nullptr;
  game::Stage* respawnStage = nullptr;
  game::Character* tank = nullptr;
  game::AiAgent* selectedAgent = nullptr;
  void* selectedCommandList = nullptr;  // one of the selected agent's command lists
  game::AiGroup* selectedGroup = nullptr;
  std::map<std::uint32_t, void*> proxies;                          // proxy block -> object
  std::map<std::uint32_t, game::SpriteEmitterDef*> copiedDefs;      // handle block -> Def
  // The last line-of-sight query and its answer; kept across levels.
  float lineOfSight[6] = {};
  bool lineClear = false;
};

constexpr std::uint32_t kProxyTag = 0x29BED4;
constexpr std::uint32_t kProxyBytes = 160;
constexpr std::uint32_t kCopiedDefTag = 0x29C3E0;
constexpr std::uint32_t kCopiedDefBytes = 276;
constexpr std::uint32_t kTankHandle = 0x07F10000;
constexpr std::uint32_t kCannonHandle = 0x07F00000;

NativeContext& Context();
// The level's new binding: the choices and handles of the last level are dropped, and the
// game-heap blocks of its proxies and copied-definition handles freed.
void ResetNativeContext(game::LevelData* level);
game::Stage* ContextRespawnStage();
game::Character* ContextTank();
game::AiAgent* ContextAgent();
void* ContextCommandList();
game::AiGroup* ContextGroup();

// The level's trigger table; null without a bound level or table.
game::LevelTriggerManager* GetTriggers();
// The TriggerManager entry of the script string at nameAddr: null without a bound level or
// its TriggerManager, and for the address 0 (or one outside script memory, which halts the
// running thread). An unknown name makes an unbound entry.
game::Trigger* ResolveTarget(std::uint32_t nameAddr);
// The first object of the owner whose instance name equals name ignoring ASCII case.
game::GameObject* FindOwnedObjectByName(const char* name, const game::Owner* owner);
// The first waypoint of that name over the level's stages, in stage order.
game::Waypoint* FindWaypointInStages(const char* name);
// A copy with A-Z lowered; "" for null.
std::string ToLowerCopy(const char* s);
// The float word at a VM address.
float ArgFloat(std::uint32_t address);
// The proxy block standing for the object (made on first request); 0 for null and when the
// game heap has no room.
std::uint32_t GetProxy(void* object);
void* FindProxyObject(std::uint32_t handle);
// The fire-circle definition a proxy stands for, while the level's library still holds it;
// null for any other handle (proxies stand for several kinds of things).
game::FireCircleDef* FindProxyFireCircleDef(std::uint32_t handle);
game::SpriteEmitterDef* FindCopiedDef(std::uint32_t handle);
// Calls one of the level's host request functions with a string; an empty function does
// nothing and is reported once.
void InvokeHostRequest(const std::function<void(const char*)>& function, const char* text);
// Whether p lies in the box volume: |column i of its axes . (p - centre)| <= half extent i.
bool TriggerBoxContains(const game::TriggerVolume& box, const ni::NiPoint3& p);
// Whether p lies in the box of rotation r (rows), centre and half extents; callers pass the
// inverse of the box's rotation.
bool OrientedBoxContains(const ni::NiMatrix3& r, const ni::NiPoint3& centre, const ni::NiPoint3& halfExtents,
                         const ni::NiPoint3& p);
// The target function of a 3D sound that follows a named thing. It keeps its own copy of the
// name, so the script's string may change or go.
sound::GameSound::TargetFunction SoundTargetFunction(const char* name);
// The owner function that stops the sounds of a named thing.
sound::GameSound::OwnerFunction SoundOwnerFunction(const char* name);

// The name forms of the AI command natives (defined with them). Goto and Warp append a
// command to the waypoint's position, or nothing when no stage has the waypoint; Look appends
// one at the position of the target named by the script string at nameAddr, (0, 0, 0) without
// an entry. A null or full list is not changed.
void AppendGotoCommand(game::AiCommandList* list, const char* waypointName, float precision);
void AppendLookCommand(game::AiCommandList* list, std::uint32_t nameAddr);
void AppendWarpCommand(game::AiCommandList* list, const char* waypointName);

}  // namespace zov::script

// --- Characters and the Player's cannon ---
namespace zov::game {
class Cannon;
}

namespace zov::script {

// The character bound to the kind-5 entry that the script string at nameAddr names; null for
// any other entry, an unbound one or a name that is missing.
game::Character* ResolveCharacter(std::uint32_t nameAddr);
// The bound level's Player's cannon; null without a level, a Player or a cannon.
game::Cannon* GetPlayerCannon();

}  // namespace zov::script

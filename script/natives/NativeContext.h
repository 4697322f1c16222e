#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "audio/GameSound.h"
#include "scene/NiMath.h"
#include "script/natives/LineOfSightMemo.h"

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

// What the natives keep between calls for one level's script: each level owns one, and its
// program's threads hand it to every native they call, so no two levels share choices,
// proxies or handles. Pointers to level things are read through the accessors below, which
// answer null once the thing is gone.
struct NativeContext {
  explicit NativeContext(game::LevelData* level = nullptr) : level(level) {}
  // Frees the game-heap blocks of the proxies and copied-definition handles handed out.
  ~NativeContext();
  NativeContext(const NativeContext&) = delete;
  NativeContext& operator=(const NativeContext&) = delete;

  game::LevelData* level = nullptr;
  game::Stage* respawnStage = nullptr;
  game::Character* tank = nullptr;
  game::AiAgent* selectedAgent = nullptr;
  void* selectedCommandList = nullptr;  // one of the selected agent's command lists
  game::AiGroup* selectedGroup = nullptr;
  std::map<std::uint32_t, void*> proxies;                          // proxy block -> object
  std::map<std::uint32_t, game::SpriteEmitterDef*> copiedDefs;      // handle block -> Def
  // The run's memo when the level's host hands one over, else the context's own.
  LineOfSightMemo ownLineOfSight;
  LineOfSightMemo* lineOfSight = &ownLineOfSight;
};

constexpr std::uint32_t kProxyTag = 0x29BED4;
constexpr std::uint32_t kProxyBytes = 160;
constexpr std::uint32_t kCopiedDefTag = 0x29C3E0;
constexpr std::uint32_t kCopiedDefBytes = 276;
constexpr std::uint32_t kTankHandle = 0x07F10000;
constexpr std::uint32_t kCannonHandle = 0x07F00000;

game::Stage* ContextRespawnStage(NativeContext& context);
game::Character* ContextTank(NativeContext& context);
game::AiAgent* ContextAgent(NativeContext& context);
void* ContextCommandList(NativeContext& context);
game::AiGroup* ContextGroup(NativeContext& context);

// The level's trigger table; null without a level or table.
game::LevelTriggerManager* GetTriggers(const NativeContext& context);
// The TriggerManager entry of the script string at nameAddr: null without a level or
// its TriggerManager, and for the address 0 (or one outside script memory, which halts the
// running thread). An unknown name makes an unbound entry.
game::Trigger* ResolveTarget(const NativeContext& context, std::uint32_t nameAddr);
// The first object of the owner whose instance name equals name ignoring ASCII case.
game::GameObject* FindOwnedObjectByName(const char* name, const game::Owner* owner);
// The first waypoint of that name over the level's stages, in stage order.
game::Waypoint* FindWaypointInStages(const NativeContext& context, const char* name);
// A copy with A-Z lowered; "" for null.
std::string ToLowerCopy(const char* s);
// The float word at a VM address.
float ArgFloat(std::uint32_t address);
// The proxy block standing for the object (made on first request); 0 for null and when the
// game heap has no room.
std::uint32_t GetProxy(NativeContext& context, void* object);
void* FindProxyObject(const NativeContext& context, std::uint32_t handle);
// The fire-circle definition a proxy stands for, while the level's library still holds it;
// null for any other handle (proxies stand for several kinds of things).
game::FireCircleDef* FindProxyFireCircleDef(const NativeContext& context, std::uint32_t handle);
game::SpriteEmitterDef* FindCopiedDef(const NativeContext& context, std::uint32_t handle);
// Calls one of the level's host request functions with a string; an empty function does
// nothing and is reported once.
void InvokeHostRequest(const std::function<void(const char*)>& function, const char* text);
// Whether p lies in the box volume: |column i of its axes . (p - centre)| <= half extent i.
bool TriggerBoxContains(const game::TriggerVolume& box, const ni::NiPoint3& p);
// Whether p lies in the box of rotation r (rows), centre and half extents; callers pass the
// inverse of the box's rotation.
bool OrientedBoxContains(const ni::NiMatrix3& r, const ni::NiPoint3& centre, const ni::NiPoint3& halfExtents,
                         const ni::NiPoint3& p);
// The target function of a 3D sound that follows a named thing of the context's level. It
// keeps its own copy of the name, so the script's string may change or go, and finds
// nothing once the level's trigger table is gone.
sound::GameSound::TargetFunction SoundTargetFunction(const NativeContext& context, const char* name);
// The owner function that stops the sounds of a named thing of the context's level.
sound::GameSound::OwnerFunction SoundOwnerFunction(const NativeContext& context, const char* name);

// The name forms of the AI command natives (defined with them). Goto and Warp append a
// command to the waypoint's position, or nothing when no stage has the waypoint; Look appends
// one at the position of the target named by the script string at nameAddr, (0, 0, 0) without
// an entry. A null or full list is not changed.
void AppendGotoCommand(const NativeContext& context, game::AiCommandList* list, const char* waypointName,
                       float precision);
void AppendLookCommand(const NativeContext& context, game::AiCommandList* list, std::uint32_t nameAddr);
void AppendWarpCommand(const NativeContext& context, game::AiCommandList* list, const char* waypointName);

}  // namespace zov::script

// --- Characters and the Player's cannon ---
namespace zov::game {
class Cannon;
}

namespace zov::script {

// The character bound to the kind-5 entry that the script string at nameAddr names; null for
// any other entry, an unbound one or a name that is missing.
game::Character* ResolveCharacter(const NativeContext& context, std::uint32_t nameAddr);
// The level's Player's cannon; null without a level, a Player or a cannon.
game::Cannon* GetPlayerCannon(const NativeContext& context);

}  // namespace zov::script

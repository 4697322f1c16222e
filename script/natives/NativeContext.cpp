#include "script/natives/NativeContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/CaseInsensitiveCompare.h"
#include "base/ReportNotPorted.h"
#include "characters/Player.h"
#include "effects/FireDef.h"
#include "script/LevelTriggerManager.h"
#include "script/MemoryManager.h"
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/TriggerVolume.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/Stage.h"
#include "world/StageRecords.h"

namespace zov::script {

NativeContext::~NativeContext() {
  for (const auto& [block, object] : proxies) MemoryManager::Heap().Free(block);
  for (const auto& [block, def] : copiedDefs) MemoryManager::Heap().Free(block);
}

game::Stage* ContextRespawnStage(NativeContext& c) {
  if (c.respawnStage != nullptr && (c.level == nullptr || !c.level->HasStage(c.respawnStage))) c.respawnStage = nullptr;
  return c.respawnStage;
}

game::Character* ContextTank(NativeContext& c) {
  if (c.tank != nullptr &&
      (c.level == nullptr || std::find(c.level->Characters.begin(), c.level->Characters.end(), c.tank) == c.level->Characters.end())) {
    c.tank = nullptr;
  }
  return c.tank;
}

game::AiAgent* ContextAgent(NativeContext& c) {
  if (c.selectedAgent != nullptr &&
      (c.level == nullptr ||
       std::find(c.level->AiAgents.begin(), c.level->AiAgents.end(), c.selectedAgent) == c.level->AiAgents.end())) {
    c.selectedAgent = nullptr;
    c.selectedCommandList = nullptr;
  }
  return c.selectedAgent;
}

void* ContextCommandList(NativeContext& c) { return ContextAgent(c) != nullptr ? c.selectedCommandList : nullptr; }

game::AiGroup* ContextGroup(NativeContext& c) {
  if (c.selectedGroup != nullptr &&
      (c.level == nullptr || std::none_of(c.level->AiGroups.begin(), c.level->AiGroups.end(),
                                          [&](const auto& g) { return g.get() == c.selectedGroup; }))) {
    c.selectedGroup = nullptr;
  }
  return c.selectedGroup;
}

game::LevelTriggerManager* GetTriggers(const NativeContext& context) {
  game::LevelData* level = context.level;
  return level != nullptr ? dynamic_cast<game::LevelTriggerManager*>(level->TriggerManagerRef.get()) : nullptr;
}

game::Trigger* ResolveTarget(const NativeContext& context, std::uint32_t nameAddr) {
  game::LevelData* level = context.level;
  if (level == nullptr || !level->TriggerManagerRef || nameAddr == 0) return nullptr;
  const char* name = NativeArgs::StringAt(nameAddr);
  return name != nullptr ? level->TriggerManagerRef->GetOrCreate(name) : nullptr;
}

game::GameObject* FindOwnedObjectByName(const char* name, const game::Owner* owner) {
  if (name == nullptr || owner == nullptr) return nullptr;
  for (game::GameObject* o = owner->NextObject(nullptr); o != nullptr; o = owner->NextObject(o)) {
    if (o->InstanceName && EqualsIgnoreCase(*o->InstanceName, name)) return o;
  }
  return nullptr;
}

game::Waypoint* FindWaypointInStages(const NativeContext& context, const char* name) {
  game::LevelData* level = context.level;
  if (level == nullptr || name == nullptr) return nullptr;
  for (const std::shared_ptr<game::Stage>& stage : level->Stages) {
    if (!stage) continue;
    if (game::Waypoint* point = stage->FindWaypoint(name)) return point;
  }
  return nullptr;
}

std::string ToLowerCopy(const char* s) {
  std::string out = s != nullptr ? s : "";
  for (char& c : out) c = FoldAscii(c);
  return out;
}

float ArgFloat(std::uint32_t address) {
  float v;
  std::memcpy(&v, FromVmAddr(address), 4);
  return v;
}

std::uint32_t GetProxy(NativeContext& c, void* object) {
  if (object == nullptr) return 0;
  for (const auto& [block, held] : c.proxies) {
    if (held == object) return block;
  }
  const std::uint32_t block = MemoryManager::Heap().TryAllocAligned(static_cast<std::int32_t>(kProxyBytes), 16);
  if (block == 0) return 0;
  std::memset(FromVmAddr(block), 0, kProxyBytes);
  std::memcpy(FromVmAddr(block), &kProxyTag, 4);
  c.proxies[block] = object;
  return block;
}

void* FindProxyObject(const NativeContext& context, std::uint32_t handle) {
  auto it = context.proxies.find(handle);
  return it != context.proxies.end() ? it->second : nullptr;
}

game::FireCircleDef* FindProxyFireCircleDef(const NativeContext& context, std::uint32_t handle) {
  void* object = handle != 0 ? FindProxyObject(context, handle) : nullptr;
  game::LevelData* level = context.level;
  if (object == nullptr || level == nullptr || level->Defs == nullptr) return nullptr;
  for (const std::unique_ptr<game::Def>& def : level->Defs->Defs) {
    if (def.get() == object) return dynamic_cast<game::FireCircleDef*>(def.get());
  }
  return nullptr;
}

game::SpriteEmitterDef* FindCopiedDef(const NativeContext& context, std::uint32_t handle) {
  auto it = context.copiedDefs.find(handle);
  return it != context.copiedDefs.end() ? it->second : nullptr;
}

void InvokeHostRequest(const std::function<void(const char*)>& function, const char* text) {
  if (!function) {
    ReportNotPorted("a host request without a host function");
    return;
  }
  function(text);
}

bool TriggerBoxContains(const game::TriggerVolume& box, const ni::NiPoint3& p) {
  const ni::NiPoint3 d = p - box.centre;
  const float e[3] = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(box.axes.GetColumn(i).Dot(d)) > e[i]) return false;
  }
  return true;
}

bool OrientedBoxContains(const ni::NiMatrix3& r, const ni::NiPoint3& centre, const ni::NiPoint3& halfExtents,
                         const ni::NiPoint3& p) {
  const ni::NiPoint3 d = p - centre;
  const float e[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
  for (int i = 0; i < 3; ++i) {
    const ni::NiPoint3 row{r.m[i][0], r.m[i][1], r.m[i][2]};
    if (std::fabs(row.Dot(d)) > e[i]) return false;
  }
  return true;
}

namespace {

// The level's trigger table, held weakly: a sound may outlive its level.
std::weak_ptr<game::TriggerManager> WeakTriggerTable(const NativeContext& context) {
  return context.level != nullptr ? context.level->TriggerManagerRef : nullptr;
}

}  // namespace

sound::GameSound::TargetFunction SoundTargetFunction(const NativeContext& context, const char* name) {
  return [weak = WeakTriggerTable(context), copy = std::string(name != nullptr ? name : ""),
          named = name != nullptr](sound::SoundTarget& target) {
    const std::shared_ptr<game::TriggerManager> table = weak.lock();
    if (!table || !named) return false;
    game::Trigger* entry = table->GetOrCreate(copy.c_str());
    if (entry == nullptr) return false;
    target.owner = entry;
    auto* levelTable = dynamic_cast<game::LevelTriggerManager*>(table.get());
    target.node = levelTable != nullptr ? levelTable->GetNode(entry) : nullptr;
    target.position = table->GetPosition(entry);
    return true;
  };
}

sound::GameSound::OwnerFunction SoundOwnerFunction(const NativeContext& context, const char* name) {
  return [weak = WeakTriggerTable(context), copy = std::string(name != nullptr ? name : ""),
          named = name != nullptr]() -> const void* {
    const std::shared_ptr<game::TriggerManager> table = weak.lock();
    if (!table || !named) return nullptr;
    return table->GetOrCreate(copy.c_str());
  };
}

game::Character* ResolveCharacter(const NativeContext& context, std::uint32_t nameAddr) {
  game::Trigger* entry = ResolveTarget(context, nameAddr);
  if (entry == nullptr || entry->kind != 5 || entry->bound == nullptr) return nullptr;
  return dynamic_cast<game::Character*>(static_cast<game::GameObject*>(entry->bound));
}

game::Cannon* GetPlayerCannon(const NativeContext& context) {
  game::LevelData* level = context.level;
  return level != nullptr && level->Player != nullptr ? level->Player->cannon : nullptr;
}

}  // namespace zov::script

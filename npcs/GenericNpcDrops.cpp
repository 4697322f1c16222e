// GenericNpc: the drop list a dead NPC throws.
#include <cstring>

#include "effects/DropList.h"
#include "npcs/GenericNpc.h"
#include "world/LevelData.h"

namespace zov::game {

DropList& GenericNpc::EnsureDropList() {
  if (!dropList) {
    dropList = std::make_unique<DropList>();
    dropList->mode = DropList::kModeRandom;
    dropList->listId = static_cast<std::int32_t>(InstanceId);
  }
  return *dropList;
}

void GenericNpc::SetDropList(const char* text) {
  if (text == nullptr || std::strlen(text) <= 2 || Level == nullptr) return;
  EnsureDropList().Parse(text, *Level);
}

void GenericNpc::AddDrop(Def* def, const char* name) {
  if (def == nullptr || !def->IsKind(DefKind::Pickup)) return;
  DropList& list = EnsureDropList();
  list.Add(def, name);
  list.mode = DropList::kModeAll;
}

void GenericNpc::SpawnDrops() {
  if (dropList && Level != nullptr) dropList->Spawn(*Level, OwnerRef, GetRotate(), GetTranslate());
}

}  // namespace zov::game

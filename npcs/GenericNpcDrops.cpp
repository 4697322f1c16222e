// GenericNpc: the drop list a dead NPC throws.
#include <cstring>

#include "npcs/GenericNpc.h"

namespace zov::game {

void DropListDeleter::operator()(DropList* list) const { (void)list; }

void GenericNpc::SetDropList(const char* text) {
  if (text == nullptr || std::strlen(text) <= 2) return;
}

void GenericNpc::AddDrop(Def* def, const char* name) {
  (void)name;
  if (def == nullptr || !def->IsKind(DefKind::Pickup)) return;
}

void GenericNpc::SpawnDrops() {}

}  // namespace zov::game

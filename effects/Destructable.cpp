#include "effects/Destructable.h"

#include "world/DestructableDef.h"
#include "world/LevelData.h"

namespace zov::game {

Destructable::Destructable(LevelData* level, Def* def) : GameObject(level, def) {
  NextDestructable = level->Destructables;
  level->Destructables = this;
}

Destructable::~Destructable() {
  dropList.reset();
  box.reset();
  if (model) {
    Node->DetachChild(model.Get());
    model = nullptr;
  }
  for (Destructable** link = &Level->Destructables; *link != nullptr; link = &(*link)->NextDestructable) {
    if (*link == this) {
      *link = NextDestructable;
      break;
    }
  }
}

DestructableDef& Destructable::GetDef() const { return static_cast<DestructableDef&>(*DefRef); }

bool Destructable::ApplyDamage(float amount) {
  if (!model || exploded) return false;
  health -= amount;
  if (health >= 0.0f) return false;
  Explode();
  return true;
}

void Destructable::MoveTo(const ni::NiPoint3& p) {
  GameObject::SetTranslate(p);
  UpdateNode();
}

void Destructable::SetDropList(const char* text) {
  if (text == nullptr || std::char_traits<char>::length(text) <= 2) return;
  if (!dropList) {
    dropList = std::make_unique<DropList>();
    dropList->listId = static_cast<std::int32_t>(InstanceId);
  }
  dropList->Parse(text, *Level);
}

void Destructable::AddDrop(Def* def, const char* name) {
  if (def == nullptr || !def->IsKind(DefKind::Pickup)) return;
  if (!dropList) {
    dropList = std::make_unique<DropList>();
    dropList->listId = static_cast<std::int32_t>(InstanceId);
  }
  dropList->Add(def, name);
  dropList->mode = DropList::kModeAll;
}

}  // namespace zov::game

namespace zov::game {

// Filled in by the break and mine code that follows.
void Destructable::Init() {}
bool Destructable::PostUpdate() { return true; }
void Destructable::Explode() { exploded = true; }
int Destructable::SpawnParts(ni::NiAVObject*, int partCount) { return partCount; }
void ClampControllers(ni::NiAVObject*) {}

}  // namespace zov::game

#include "characters/CharacterDef.h"

#include <cstring>

#include "base/CaseInsensitiveCompare.h"
#include "characters/XbeAnimationName.h"
#include "scene/NiNode.h"
#include "scene/NiTextureEffect.h"
#include "scene/NiVKTObjects.h"
#include "scene/StreamRequest.h"
#include "world/DefLibrary.h"
#include "world/GameObject.h"

namespace zov::game {

CharacterDef::CharacterDef(const std::string& name) : ObjectDef(name), archivePath("Chars\\" + name + ".ucf") {}

void CharacterDef::Release() {
  // Characters hand their models back to this Def as they go, so they go first.
  while (FirstInstance != nullptr) delete FirstInstance;
  instances.clear();
  textureEffect = nullptr;
  soundEvents.clear();
  keyFiles.clear();
  hudHead = nullptr;
  ingameEvents.events.clear();
  ingameEventFile = nullptr;
  lipSyncData = nullptr;
  animations.clear();
  request.reset();
  Model = nullptr;
}

ni::NiNode* CharacterDef::GetNode() {
  if (!Model) {
    Model = ni::NiNew<ni::NiNode>();
    Model->name = "grunt";
  }
  return Model.Get();
}

CharacterAnimation* CharacterDef::FindAnimation(const char* sequenceName) const {
  if (sequenceName == nullptr || *sequenceName == '\0') return nullptr;
  for (const std::unique_ptr<CharacterAnimation>& entry : animations) {
    if (entry->sequence && entry->sequence->name == sequenceName) return entry.get();
  }
  return nullptr;
}

CharacterAnimation* CharacterDef::FindAnimationByIndex(std::uint32_t xbeIndex) const {
  if (xbeIndex >= kXbeAnimationCount) return nullptr;
  const char* name = XbeAnimationName(xbeIndex);
  for (const std::unique_ptr<CharacterAnimation>& entry : animations) {
    if (entry->sequence && entry->sequence->name == name) return entry.get();
  }
  return nullptr;
}

std::int32_t CharacterDef::CountAnimationVariants(std::uint32_t first, std::uint32_t length, std::int32_t start) const {
  std::int32_t count = start;
  for (std::uint32_t i = first; i < first + length && i < kXbeAnimationCount; ++i) {
    if (FindAnimationByIndex(i) != nullptr) ++count;
  }
  return count;
}

void CharacterDef::ComputeVariantCounts() {
  group47Count = CountAnimationVariants(47, 5, 0);
  group52Count = CountAnimationVariants(52, 5, 1);
  group59Count = CountAnimationVariants(59, 2, 0);
  group61Count = CountAnimationVariants(61, 2, 0);
  deathCount = CountAnimationVariants(77, 5, 0);
  group71Count = CountAnimationVariants(71, 3, 0);
  idleCount = CountAnimationVariants(0, 9, 0);
  fidgetCount = CountAnimationVariants(9, 4, 0);
  if (EqualsIgnoreCase(Name, "krosso")) idleCount = 2;
  if (idleCount == 0) idleCount = 1;
}

ni::NiPointer<ni::NiAVObject> CharacterDef::InstantiateModel(std::uint32_t variant) {
  if (!Model || variant >= Model->GetArrayCount()) return nullptr;
  ni::NiAVObject* child = Model->GetAt(variant);
  if (child == nullptr) {
    bool anyNode = false;
    for (const ni::NiPointer<ni::NiAVObject>& c : Model->GetChildren()) {
      if (dynamic_cast<ni::NiNode*>(c.Get()) != nullptr) anyNode = true;
    }
    if (!anyNode) Model = nullptr;
    return nullptr;
  }
  for (ni::NiPointer<ni::NiAVObject>& instance : instances) {
    if (!instance) {
      instance = ni::NiPointer<ni::NiAVObject>(dynamic_cast<ni::NiAVObject*>(ni::NiObject::CreateClone(child).Get()));
      return instance;
    }
    const bool sameName = EqualsIgnoreCase(instance->name, child->name);
    if (sameName && (instance->GetRefCount() == 1 || instance->GetParent() == Model.Get())) return instance;
  }
  ni::NiPointer<ni::NiAVObject> clone(dynamic_cast<ni::NiAVObject*>(ni::NiObject::CreateClone(child).Get()));
  if (clone) instances.push_back(clone);
  return clone;
}

CharacterDef* DefLibrary::FindCharacterDef(std::string_view name) const {
  for (const std::unique_ptr<Def>& def : Defs) {
    auto* character = dynamic_cast<CharacterDef*>(def.get());
    if (character && !character->Name.empty() && EqualsIgnoreCase(character->Name, name)) return character;
  }
  return nullptr;
}

}  // namespace zov::game

#pragma once
#include "characters/CharacterAnimation.h"
#include "scene/NiPointer.h"
#include "scene/NiVKTObjects.h"
#include "scene/StreamClient.h"
#include "world/Def.h"

namespace zov::ni {
class NiSequence;
}

namespace zov::game {

// Base of the character Defs (player, simple and generic NPCs), kind mask 1; each loads its
// character archive through the stream queue.
class CharacterDef : public ObjectDef, public stream::Client {
 public:
  using ObjectDef::ObjectDef;
  bool IsKind(int flags) const override { return MaskHolds(0x1, flags); }
  const char* GetCategory() const override { return "StreamDefinition"; }

  // The first animation entry whose sequence has exactly the sequence's name, or null.
  CharacterAnimation* FindAnimationEntry(const ni::NiSequence* sequence) const;

  // The archive's lip-sync face file and its "IngameEvent" file: the first character of the
  // definition builds its face and its event table from them and clears them.
  ni::NiPointer<ni::NiVKTFileObject> lipSyncData;
  ni::NiPointer<ni::NiVKTFileObject> ingameEventFile;
  // The archive's "HUD_Head" file: NIF bytes of the portrait's face file and head model.
  // The HUD portrait takes it and clears it.
  ni::NiPointer<ni::NiVKTFileObject> hudHead;
};

}  // namespace zov::game

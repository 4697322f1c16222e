#pragma once
#include "characters/CharacterAnimation.h"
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
};

}  // namespace zov::game

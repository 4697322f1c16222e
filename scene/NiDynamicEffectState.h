#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiPointer.h"
#include "scene/NiRefObject.h"

namespace zov::ni {

class NiDynamicEffect;
class NiLight;
class NiTextureEffect;

// The dynamic effects that reach one geometry, gathered down the tree. The lists hold
// plain pointers ordered by effect index; they are refreshed by the next UpdateEffects
// that reaches the geometry.
class NiDynamicEffectState : public NiRefObject {
 public:
  NiDynamicEffectState();
  // A new state with the source's flag, lists and single effects.
  NiDynamicEffectState(const NiDynamicEffectState& source);

  // Lights go to the light list; texture effects by texture type to the type-0 or
  // type-1 list or the type-2 or type-3 slot, and any texture effect sets the flag.
  // An effect already listed, or that is neither, adds nothing.
  void Add(NiDynamicEffect* effect);
  // Same lists and single effects; the flag is not compared.
  bool Equals(const NiDynamicEffectState* other) const;
  bool HasTextureEffects() const {
    return !textureEffects0.empty() || !textureEffects1.empty() || textureEffect2 || textureEffect3;
  }

  // During one UpdateEffects: the last state handed to a geometry, so that geometries
  // with equal effect sets share one state object. Null outside UpdateEffects.
  static NiPointer<NiDynamicEffectState>& SharedCurrent();

  std::uint32_t textureEffectsFlag = 0;
  std::vector<NiLight*> lights;
  std::vector<NiTextureEffect*> textureEffects0;
  std::vector<NiTextureEffect*> textureEffects1;
  NiTextureEffect* textureEffect2 = nullptr;
  NiTextureEffect* textureEffect3 = nullptr;

 protected:
  ~NiDynamicEffectState() override;
};

}  // namespace zov::ni

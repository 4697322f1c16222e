/*
 * Sorts incoming effects into per-kind containers and compares two finished sets. Add keeps each
 * list in ascending effect index, so states that received the same listed effects in a different
 * order end up with identical vectors, and Equals can compare them element by element.
 */
#include "scene/NiDynamicEffectState.h"

#include "scene/NiLight.h"
#include "scene/NiTextureEffect.h"

namespace zov::ni {

namespace {

template <class T>
void InsertByIndex(std::vector<T*>& list, T* effect) {
  // With indices 1 and 4 listed, a new 3 goes in before the 4, and a second 4 is dropped.
  auto it = list.begin();
  while (it != list.end() && (*it)->effectIndex < effect->effectIndex) ++it;
  if (it != list.end() && (*it)->effectIndex == effect->effectIndex) return;
  list.insert(it, effect);
}

}  // namespace

NiDynamicEffectState::NiDynamicEffectState() = default;

NiDynamicEffectState::NiDynamicEffectState(const NiDynamicEffectState& source)
    : NiRefObject(),
      textureEffectsFlag(source.textureEffectsFlag),
      lights(source.lights),
      textureEffects0(source.textureEffects0),
      textureEffects1(source.textureEffects1),
      textureEffect2(source.textureEffect2),
      textureEffect3(source.textureEffect3) {}

NiDynamicEffectState::~NiDynamicEffectState() = default;

void NiDynamicEffectState::Add(NiDynamicEffect* effect) {
  if (!effect) return;
  if (effect->GetEffectType() > 3) {
    auto* texture = dynamic_cast<NiTextureEffect*>(effect);
    if (!texture) return;
    switch (texture->textureType) {
      case 0:
        InsertByIndex(textureEffects0, texture);
        break;
      case 1:
        InsertByIndex(textureEffects1, texture);
        break;
      case 2:
        // A slot holds one effect, so a later one of the same texture type replaces the earlier.
        textureEffect2 = texture;
        break;
      case 3:
        textureEffect3 = texture;
        break;
      default:
        break;
    }
    // Reached from the default case too: a texture type outside 0 to 3 is stored nowhere but still
    // sets the flag.
    textureEffectsFlag = 1;
    return;
  }
  if (auto* light = dynamic_cast<NiLight*>(effect)) InsertByIndex(lights, light);
}

bool NiDynamicEffectState::Equals(const NiDynamicEffectState* other) const {
  if (!other) return false;
  // Effects match by address, not by content.
  return textureEffect2 == other->textureEffect2 && textureEffect3 == other->textureEffect3 &&
         lights == other->lights && textureEffects0 == other->textureEffects0 &&
         textureEffects1 == other->textureEffects1;
}

NiPointer<NiDynamicEffectState>& NiDynamicEffectState::SharedCurrent() {
  static NiPointer<NiDynamicEffectState> current;
  return current;
}

}  // namespace zov::ni

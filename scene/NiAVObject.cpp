#include "scene/NiAVObject.h"

#include "scene/NiDynamicEffectState.h"
#include "scene/NiNode.h"
#include "scene/NiProperty.h"
#include "scene/NiPropertyState.h"

namespace zov::ni {

NiAVObject::NiAVObject() = default;
NiAVObject::~NiAVObject() = default;

void NiAVObject::AttachProperty(NiProperty* property) {
  AttachPropertyByClassName(properties, property);
}

NiPointer<NiPropertyState> NiAVObject::MergeProperties(NiPropertyState* inherited, bool copy) {
  if (properties.empty()) return NiPointer<NiPropertyState>(inherited);
  NiPointer<NiPropertyState> working;
  if (!inherited) {
    working = NiNew<NiPropertyState>();
  } else if (copy) {
    working = NiNew<NiPropertyState>(*inherited);
  } else {
    working = inherited;
  }
  for (const NiPointer<NiProperty>& property : properties) {
    if (!property) break;  // an empty entry ends the list
    const std::uint32_t index = property->GetTypeIndex();
    if (index < NiPropertyState::kSlotCount) working->properties[index] = property;
  }
  return working;
}

NiPointer<NiPropertyState> GatherPropertyState(NiAVObject* object) {
  // Walked from the root down without recursion, so deep chains cost no stack.
  std::vector<NiAVObject*> chain;
  for (NiAVObject* o = object; o; o = o->GetParent()) chain.push_back(o);
  NiPointer<NiPropertyState> state = NiNew<NiPropertyState>();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    (*it)->MergeProperties(state.Get(), false);
  return state;
}

void NiAVObject::UpdateProperties() {
  NiPointer<NiPropertyState> state =
      parent_ ? GatherPropertyState(parent_) : NiNew<NiPropertyState>();
  PropagatePropertyState(state.Get());
}

void NiAVObject::UpdateEffects() {
  NiPointer<NiDynamicEffectState>& shared = NiDynamicEffectState::SharedCurrent();
  shared = nullptr;
  NiPointer<NiDynamicEffectState> state = parent_ ? GatherEffectState(parent_) : nullptr;
  PropagateEffectState(state.Get());
  shared = nullptr;
}

void NiAVObject::PropagatePropertyState(NiPropertyState*) {}

void NiAVObject::PropagateEffectState(NiDynamicEffectState*) {}

}  // namespace zov::ni

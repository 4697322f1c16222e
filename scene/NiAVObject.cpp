/*
 * Loads a scene object and pushes merged properties and effects down its subtree. Loading has two
 * steps: ReadFromStream keeps the property link numbers, and ResolveLinks later turns them into
 * pointers. An update gathers the ancestors' state and hands it to a virtual Propagate method,
 * which does nothing in this base class.
 */
#include "scene/NiAVObject.h"

#include <cstring>

#include "scene/NiDynamicEffectState.h"
#include "scene/NiExtraData.h"
#include "scene/NiLinkVisitor.h"
#include "scene/NiNode.h"
#include "scene/NiProperty.h"
#include "scene/NiPropertyState.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiAVObject::NiAVObject() = default;
NiAVObject::~NiAVObject() = default;

void NiAVObject::AttachProperty(NiProperty* property) {
  AttachPropertyByClassName(properties, property);
}

// A later property with the same type index overwrites an earlier or inherited one. Without copy
// the writes reach every holder of the inherited state, so set it when siblings share that state.
NiPointer<NiPropertyState> NiAVObject::MergeProperties(NiPropertyState* inherited, bool copy) {
  if (properties.empty()) return NiPointer<NiPropertyState>(inherited);
  NiPointer<NiPropertyState> working;
  // A null inherited state gives a new one whatever copy says, so such a caller must keep the
  // return value.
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
  // Root first, so a nearer object's property replaces its ancestor's. The result can be dropped
  // because state is not null and is changed in place.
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
  // Cleared first so that this pass does not start with a state left by an earlier one, and again
  // at the end so that the shared pointer holds no reference afterwards.
  shared = nullptr;
  NiPointer<NiDynamicEffectState> state = parent_ ? GatherEffectState(parent_) : nullptr;
  PropagateEffectState(state.Get());
  shared = nullptr;
}

void NiAVObject::PropagatePropertyState(NiPropertyState*) {}

void NiAVObject::PropagateEffectState(NiDynamicEffectState*) {}

namespace {

// Old files stored the flags in a narrower layout: the low three (or four) bits stay,
// the bits above them move up to bit 8, and the selective-update bits are set.
std::uint16_t ConvertFileFlags(std::uint16_t flags, std::uint32_t version) {
  if (version < 0x0401000B) {
    // For example 0x000D becomes 0x0175: the low bits give 5, and old bit 3 moves to bit 8. In the
    // four-bit layout below, the same value becomes 0x007D.
    return static_cast<std::uint16_t>((flags & 0x7) | 0x70 | ((flags >> 3) << 8));
  }
  if (version == 0x0401000B) {
    return static_cast<std::uint16_t>((flags & 0xF) | 0x70 | ((flags >> 4) << 8));
  }
  return flags;
}

}  // namespace

void NiAVObject::ReadFromStream(NiStream& stream) {
  NiObjectNET::ReadFromStream(stream);
  flags = ConvertFileFlags(stream.ReadU16(), stream.GetVersion());
  stream.ReadPoint3(local.translation);
  stream.ReadMatrix3(local.rotation);
  local.scale = stream.ReadFloat();
  NiPoint3 fileVelocity;
  stream.ReadPoint3(fileVelocity);
  if (fileVelocity != NiPoint3{}) {
    // Stage code reads velocities back from this tagged block.
    NiPointer<NiExtraData> block = NiNew<NiExtraData>();
    // The 16 bytes are a 4-byte tag and three 4-byte floats. The block goes to the head of the
    // list, so next must take the old head before extraData is replaced.
    block->byteCount = 16;
    block->bytes.resize(16);
    const std::uint32_t tag = 0x00235623;
    std::memcpy(block->bytes.data(), &tag, 4);
    std::memcpy(block->bytes.data() + 4, &fileVelocity, 12);
    block->next = extraData;
    extraData = block;
  }
  stream.ReadU32Array(propertyLinkIds);
  if (stream.ReadHasFlag()) stream.SetError(NiStream::kErrorBadData, "NiAVObject bounding volume");
}

void NiAVObject::ResolveLinks(NiStream& stream) {
  NiObjectNET::ResolveLinks(stream);
  properties.clear();
  const bool atFront = stream.GetVersion() >= 0x04010008;
  for (std::uint32_t id : propertyLinkIds) {
    NiProperty* property = stream.ResolveLinkAs<NiProperty>(id);
    // Skipping unresolved links matters: an empty entry would make MergeProperties stop early.
    if (!property) continue;
    if (atFront) {
      // File order A, B, C becomes C, B, A. As MergeProperties lets the last entry win, the first
      // of two same-type properties in the file then prevails.
      properties.emplace(properties.begin(), property);
    } else {
      properties.emplace_back(property);
    }
  }
}

void NiAVObject::VisitLinks(NiLinkVisitor& visitor) {
  NiObjectNET::VisitLinks(visitor);
  visitor.VisitAll(properties);
}

}  // namespace zov::ni

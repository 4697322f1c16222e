/*
 * Takes the property and effect states passed down the scene tree, loads the links common to
 * drawable kinds and computes world-space vertices. For effects, PropagateEffectState compares the
 * incoming set with the last one stored in SharedCurrent and, when they differ, asks the virtual
 * OwnEffectState what to keep.
 */
#include "scene/NiGeometry.h"
#include <algorithm>

#include "scene/NiDynamicEffectState.h"
#include "scene/NiGeometryData.h"
#include "scene/NiLight.h"
#include "scene/NiLinkVisitor.h"
#include "scene/NiPropertyState.h"
#include "scene/NiSkinInstance.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiGeometry::NiGeometry() = default;
// Members go in reverse order: skin instance, data, effect state, property state.
NiGeometry::~NiGeometry() = default;
NiTriShape::NiTriShape() = default;
NiTriShape::~NiTriShape() = default;
NiTriStrips::NiTriStrips() = default;
NiTriStrips::~NiTriStrips() = default;
NiParticles::NiParticles() = default;
NiParticles::~NiParticles() = default;

void NiGeometry::PropagatePropertyState(NiPropertyState* incoming) {
  propertyState = MergeProperties(incoming, true);
}

void NiGeometry::PropagateEffectState(NiDynamicEffectState* incoming) {
  NiPointer<NiDynamicEffectState>& shared = NiDynamicEffectState::SharedCurrent();
  if (!incoming) {
    // The shared state is left alone, so a later geometry can still match it.
    effectState = nullptr;
  } else if (incoming->Equals(shared.Get())) {
    effectState = shared;
  } else {
    // Also the path of an update's first geometry, because Equals is false for a null shared
    // state.
    effectState = OwnEffectState(incoming);
    shared = effectState;
  }
}

NiPointer<NiDynamicEffectState> NiGeometry::OwnEffectState(NiDynamicEffectState* incoming) {
  return NiPointer<NiDynamicEffectState>(incoming);
}

NiPointer<NiDynamicEffectState> NiParticles::OwnEffectState(NiDynamicEffectState* incoming) {
  if (!incoming->HasTextureEffects()) return NiPointer<NiDynamicEffectState>(incoming);
  // A new object, since other geometries may hold the incoming one.
  NiPointer<NiDynamicEffectState> lightsOnly = NiNew<NiDynamicEffectState>();
  for (NiLight* light : incoming->lights) lightsOnly->Add(light);
  return lightsOnly;
}

// NiTriStrips and NiParticles use this reader too; only NiTriShape occurs in files.
void NiGeometry::ReadFromStream(NiStream& stream) {
  NiAVObject::ReadFromStream(stream);
  dataLinkId = stream.ReadU32();
  skinLinkId = stream.ReadU32();
}

void NiGeometry::ResolveLinks(NiStream& stream) {
  NiAVObject::ResolveLinks(stream);
  data = stream.ResolveLinkAs<NiGeometryData>(dataLinkId);
  skinInstance = stream.ResolveLinkAs<NiSkinInstance>(skinLinkId);
}

void NiGeometry::VisitLinks(NiLinkVisitor& visitor) {
  NiAVObject::VisitLinks(visitor);
  visitor.Visit(data);
  visitor.Visit(skinInstance);
}

}  // namespace zov::ni

namespace zov::ni {

void NiGeometry::ComputeWorldVertices(float* out, std::size_t maxVertices) const {
  if (!data || !out) return;
  // The smallest bound wins: vertexCount can be 100 while the file held no positions, and then
  // nothing is written. The caller's array needs room for three floats per vertex written.
  const std::size_t count = std::min<std::size_t>({data->vertexCount, data->vertices.size(), maxVertices});
  for (std::size_t v = 0; v < count; ++v) {
    // Scale, then rotation, then translation: (1, 0, 0) at scale 2, unrotated and moved by (5, 0,
    // 0), becomes (7, 0, 0).
    const NiPoint3 p = world.rotation * (data->vertices[v] * world.scale) + world.translation;
    out[3 * v] = p.x;
    out[3 * v + 1] = p.y;
    out[3 * v + 2] = p.z;
  }
}

}  // namespace zov::ni

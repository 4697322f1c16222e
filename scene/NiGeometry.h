#pragma once
// The drawable kinds: triangle lists, triangle strips and particles.
#include <cstdint>

#include "scene/NiAVObject.h"

namespace zov::ni {

class NiDynamicEffectState;
class NiGeometryData;
class NiPropertyState;
class NiSkinInstance;

class NiGeometry : public NiAVObject {
 public:
  std::string_view GetClassName() const override { return "NiGeometry"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;
  void UpdateWorldBound() override;
  // A skinned geometry is always visited, and moves whatever its controllers do.
  void ComputeSelectiveFlags(bool& selective, bool parentWorldUpdate, bool& rigid) override;

  // Keeps the merged state it receives: the very state of its parent when it has no
  // properties of its own.
  void PrefetchForVisit(NiCullContext& context, int distance) override;
  void PropagatePropertyState(NiPropertyState* incoming) override;
  // Keeps the incoming effect state, or the state shared during this update when that
  // one is equal, so geometries with equal effect sets share one object.
  void PropagateEffectState(NiDynamicEffectState* incoming) override;

  // The world positions of the data's vertices, at most maxVertices of them, as three
  // floats each. Nothing without data or array.
  void ComputeWorldVertices(float* out, std::size_t maxVertices) const;

  NiPointer<NiPropertyState> propertyState;
  NiPointer<NiDynamicEffectState> effectState;
  std::uint32_t dataLinkId = kNoLinkId;
  std::uint32_t skinLinkId = kNoLinkId;
  NiPointer<NiGeometryData> data;
  NiPointer<NiSkinInstance> skinInstance;  // null when not skinned

 protected:
  NiGeometry();
  ~NiGeometry() override;

  // The effect state this geometry keeps when the incoming state differs from the
  // shared one.
  virtual NiPointer<NiDynamicEffectState> OwnEffectState(NiDynamicEffectState* incoming);
};

class NiTriShape : public NiGeometry {
 public:
  NiTriShape();
  std::string_view GetClassName() const override { return "NiTriShape"; }
  void OnVisible(NiCullContext& context) override;

 protected:
  ~NiTriShape() override;
};

class NiTriStrips : public NiGeometry {
 public:
  NiTriStrips();
  std::string_view GetClassName() const override { return "NiTriStrips"; }
  void OnVisible(NiCullContext& context) override;

 protected:
  ~NiTriStrips() override;
};

// Particles are lit but never take texture effects.
class NiParticles : public NiGeometry {
 public:
  NiParticles();
  std::string_view GetClassName() const override { return "NiParticles"; }
  void OnVisible(NiCullContext& context) override;

 protected:
  ~NiParticles() override;
  NiPointer<NiDynamicEffectState> OwnEffectState(NiDynamicEffectState* incoming) override;
};

}  // namespace zov::ni
